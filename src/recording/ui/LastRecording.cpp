/*
 * Keeps up to Kept recently saved recordings in the settings, offers them in the File menu, and
 * shows status-bar links to the newest one. recordingFinished puts a saved file's absolute path
 * first, trims the list, stores it, rebuilds the menu and shows the links; recordingStarted hides
 * the links again. The menu is rebuilt each time the File menu opens, listing only files that
 * still exist. The status-bar links and the menu items open files through the replaceable openFile
 * and showInFolder members, which the constructor sets to desktop defaults.
 */
#include "recording/ui/LastRecording.h"

#include "localisation/QtTranslate.h"
#include "platform/DesktopNotifier.h"
#include "store/SettingsKeys.h"
#include "widgets/LinkLabel.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <array>

namespace brelo {

namespace {

// Slot 1 holds the newest recording; recent() reads the slots in this order and storeRecent writes
// them in it.
constexpr std::array<Setting, LastRecording::Kept> RecentKeys{
    Setting::RecentRecording1, Setting::RecentRecording2, Setting::RecentRecording3,
    Setting::RecentRecording4, Setting::RecentRecording5};

} // namespace

LastRecording::LastRecording(Widgets widgets, QMenu* fileMenu, QAction* fileBefore,
                             QMenu* settingsMenu, QAction* settingsBefore, SettingsIni& settings,
                             QWidget* window)
    : QObject(window), m_widgets(widgets), m_openLast(new QAction(fileMenu)),
      m_recentMenu(new QMenu(fileMenu)), m_dateNames(new QAction(settingsMenu)),
      m_settings(settings), m_window(window) {
    // The defaults hand the path to the desktop as a local file URL; showInFolder also gives
    // showFileInFolder a callback that opens a folder the same way.
    openFile = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
    showInFolder = [](const QString& file) {
        platform::showFileInFolder(file.toStdString(), [](const std::string& folder) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
        });
    };
    m_openLast->setObjectName(QStringLiteral("OpenLastRecording1"));
    m_recentMenu->setObjectName(QStringLiteral("RecentRecordings1"));
    m_dateNames->setObjectName(QStringLiteral("DateTimeFileNames1"));
    fileMenu->insertAction(fileBefore, m_openLast);
    fileMenu->insertMenu(fileBefore, m_recentMenu);
    // With a null fileBefore both items are appended at the menu's end and no separator is added.
    if (fileBefore)
        fileMenu->insertSeparator(fileBefore);
    settingsMenu->insertAction(settingsBefore, m_dateNames);
    m_dateNames->setCheckable(true);
    m_dateNames->setChecked(ReadSwitch(m_settings, Setting::DateTimeFileNames));
    connect(m_dateNames, &QAction::triggered, this, [this] {
        StoreChoice(m_window, m_settings, Setting::DateTimeFileNames,
                    m_dateNames->isChecked() ? "ON" : "OFF");
    });
    connect(m_openLast, &QAction::triggered, this, [this] {
        const QStringList files = recent();
        if (!files.isEmpty())
            openFile(files.front());
    });
    // Looked at each time the menu opens: a file may have been moved or deleted meanwhile.
    connect(fileMenu, &QMenu::aboutToShow, this, &LastRecording::fillRecentMenu);
    // Filled once now so that the actions' enabled state is right before the File menu is first
    // opened.
    fillRecentMenu();

    m_widgets.file->clicked = [this] {
        if (!m_shown.isEmpty())
            openFile(m_shown);
    };
    m_widgets.folder->clicked = [this] {
        if (!m_shown.isEmpty())
            showInFolder(m_shown);
    };
}

void LastRecording::setCaptions() {
    m_openLast->setText(TranslateQ("Open Last Recording"));
    m_recentMenu->setTitle(TranslateQ("Recent Recordings"));
    m_dateNames->setText(TranslateQ("Date and time in file names"));
}

QString LastRecording::fileNameFor(const QDateTime& now) const {
    if (!m_dateNames->isChecked())
        return QStringLiteral("output");
    return dateTimeName(now);
}

QString LastRecording::dateTimeName(const QDateTime& now) {
    // No colons: Windows refuses them in a file name.
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    // A translation without %1 would drop the time stamp and give every recording the same name,
    // so the English pattern is used instead.
    QString pattern = TranslateQ("Recording %1");
    if (!pattern.contains(QLatin1String("%1")))
        pattern = QStringLiteral("Recording %1");
    // Whatever a translation holds, the name keeps to what every file system takes, and to no
    // hidden or trailing-dot name that Windows or a file manager treats apart.
    static const QRegularExpression refused(QStringLiteral(R"([<>:"/\\|?*\x00-\x1f])"));
    // For example, "Recording %1" gives "Recording 2026-12-13 16-40-05". A translated pattern "A:B
    // %1" would give "A-B 2026-...". If the dot stripping below leaves nothing, the bare stamp is
    // returned.
    QString name = pattern.arg(stamp).replace(refused, QStringLiteral("-")).trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.isEmpty() ? stamp : name;
}

QStringList LastRecording::recent() const {
    QStringList files;
    for (Setting key : RecentKeys) {
        // Empty slots and repeated paths are skipped, so the list can be shorter than Kept.
        const QString file = QString::fromStdString(ReadSetting(m_settings, key));
        if (!file.isEmpty() && !files.contains(file))
            files << file;
    }
    return files;
}

void LastRecording::storeRecent(const QStringList& files) {
    const QStringList before = recent();
    // An unchanged list is not written again.
    if (before == files)
        return;
    for (std::size_t i = 0; i < RecentKeys.size(); ++i) {
        // Slots past the end of the list are stored as empty strings, which clears stale entries.
        const QString value = static_cast<qsizetype>(i) < files.size()
                                  ? files.at(static_cast<qsizetype>(i))
                                  : QString();
        StoreChoice(m_window, m_settings, RecentKeys[i], value);
    }
}

void LastRecording::recordingFinished(const QString& file, bool ok) {
    // A failed or missing file leaves both the list and the links as they were.
    if (!ok || file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // With [A,B,C,D,E] stored, finishing C gives [C,A,B,D,E]; a new file F gives [F,A,B,C,D], and
    // E is dropped. The absolute path makes removeAll match the stored form.
    const QString path = QFileInfo(file).absoluteFilePath();
    QStringList files = recent();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > Kept)
        files.removeLast();
    storeRecent(files);
    fillRecentMenu();
    showLinks(path);
}

void LastRecording::recordingStarted() {
    hideLinks();
}

void LastRecording::fillRecentMenu() {
    QStringList files = recent();
    QStringList present;
    for (const QString& file : files)
        if (QFileInfo(file).isFile())
            present << file;
    m_recentMenu->clear();
    for (const QString& file : present) {
        // An "&" of the name is shown, not read as an access key.
        QAction* item =
            m_recentMenu->addAction(QFileInfo(file).fileName().replace('&', QLatin1String("&&")));
        item->setToolTip(QDir::toNativeSeparators(file));
        item->setStatusTip(QDir::toNativeSeparators(file));
        connect(item, &QAction::triggered, this, [this, file] { openFile(file); });
    }
    m_recentMenu->setEnabled(!present.isEmpty());
    // When the newest entry is gone but older ones remain, the submenu stays usable while Open
    // Last Recording is disabled, because it would open the missing first entry.
    m_openLast->setEnabled(!present.isEmpty() && present.front() == files.value(0));
}

void LastRecording::showLinks(const QString& file) {
    m_shown = file;
    const QString name = QFileInfo(file).fileName();
    // The two links take the place of this widget, so its current width is the room they have.
    m_widgets.hiddenMeanwhile->hide();
    m_widgets.folder->show();
    // The name takes the room the status bar has left; a long one is shortened in the middle,
    // where the extension and the counter stay readable.
    const int room = std::max(60, m_widgets.hiddenMeanwhile->width() -
                                      m_widgets.folder->sizeHint().width() - 12);
    m_widgets.file->setText(m_widgets.file->fontMetrics().elidedText(name, Qt::ElideMiddle, room));
    m_widgets.file->setToolTip(QDir::toNativeSeparators(file));
    // The full name is given for accessibility, since the visible text may be elided.
    m_widgets.file->setAccessibleName(name);
    m_widgets.file->show();
}

void LastRecording::hideLinks() {
    m_shown.clear();
    m_widgets.file->hide();
    m_widgets.folder->hide();
    m_widgets.hiddenMeanwhile->show();
}

} // namespace brelo
