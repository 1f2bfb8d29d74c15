#pragma once
#include <QObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace brelo {

class SettingsIni;

// The output row of the main window: the folder box, the container list and Browse. It fills
// them from the stored choices at start-up and stores what the user changes; the program's own
// selections are not stored.
class OutputChoice : public QObject {
    Q_OBJECT
public:
    OutputChoice(QLineEdit* folder, QComboBox* format, QPushButton* browse, SettingsIni& settings,
                 QWidget* window);

    // Start-up: the stored container is selected; nothing is written.
    void restoreFormat();
    // Start-up: the stored folder, else desktopFolder, fills the box. The fill counts as one
    // change, whether or not it changes the box's text.
    void restoreFolder(const QString& desktopFolder);
    // Software encoding records into MKV: the program's own selection.
    void selectSoftwareFormat();

    void AddMyFolder(const QString& foldername);
    void ButtonBrowseClick();

private:
    void Edit1Change();
    void ComboBox1Change();

    QLineEdit* m_folder;
    QComboBox* m_format;
    SettingsIni& m_settings;
    QWidget* m_window;
    QString m_outputFolderPath;
};

} // namespace brelo
