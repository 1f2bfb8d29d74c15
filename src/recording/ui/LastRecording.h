#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QDateTime;
class QMenu;
class QWidget;

namespace brelo {

class LinkLabel;
class SettingsIni;

// The recording saved last, at hand: after saving, the status bar shows its file name as a link
// that opens it and an "Open Folder" link; the File menu has "Open Last Recording" and
// "Recent Recordings" (the last few, stored); the Settings menu's "Date and time in file names"
// names new recordings "Recording 2026-12-13 16-40-05" (the first word in the chosen language)
// instead of "output".
class LastRecording : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        LinkLabel* file;          // status bar: the file's name
        LinkLabel* folder;        // status bar: "Open Folder"
        QWidget* hiddenMeanwhile; // what the links take the place of while they show
    };
    // The File menu's items go before fileBefore, the Settings item before settingsBefore.
    LastRecording(Widgets widgets, QMenu* fileMenu, QAction* fileBefore, QMenu* settingsMenu,
                  QAction* settingsBefore, SettingsIni& settings, QWidget* window);

    static constexpr int Kept = 5;

    void setCaptions();
    // The final file's name for a recording that begins at `now`.
    QString fileNameFor(const QDateTime& now) const;
    // The date-and-time name, in the chosen language; a name every file system takes.
    static QString dateTimeName(const QDateTime& now);
    // A recording has ended; ok: its file was saved.
    void recordingFinished(const QString& file, bool ok);
    // A new recording begins: the links of the last one go.
    void recordingStarted();
    QStringList recent() const;

    // How a file and a folder are opened; the desktop's own way unless a test replaces it.
    std::function<void(const QString& file)> openFile;
    std::function<void(const QString& file)> showInFolder;

private:
    void storeRecent(const QStringList& files);
    void fillRecentMenu();
    void showLinks(const QString& file);
    void hideLinks();

    Widgets m_widgets;
    QAction* m_openLast;
    QMenu* m_recentMenu;
    QAction* m_dateNames;
    SettingsIni& m_settings;
    QWidget* m_window;
    QString m_shown; // the file the status bar links to
};

} // namespace brelo
