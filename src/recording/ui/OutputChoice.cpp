/*
 * Keeps the output folder box and the format list in step with the settings store. At start-up,
 * restoreFormat and restoreFolder fill both controls. After that, signal connections store the
 * folder on every text change, and the format only when the user picks it from the list. Browse
 * runs a folder dialog whose answer goes through AddMyFolder, which trims a trailing separator and
 * sets the box; the box's textChanged signal then stores it. m_outputFolderPath holds the last
 * restored or chosen folder, and the dialog opens there.
 */
#include "recording/ui/OutputChoice.h"

#include "localisation/QtTranslate.h"
#include "widgets/MessageDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace brelo {

OutputChoice::OutputChoice(QLineEdit* folder, QComboBox* format, QPushButton* browse,
                           SettingsIni& settings, QWidget* window)
    : QObject(window), m_folder(folder), m_format(format), m_settings(settings), m_window(window) {
    // Fires for typing as well as for setText, so each keystroke and each AddMyFolder call stores
    // the box's current text.
    connect(m_folder, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    // Only the user's picks are stored; the program's own selections are not.
    connect(m_format, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(browse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
}

void OutputChoice::restoreFormat() {
    // findText gives -1 when the stored text matches no entry exactly, letter case included, and
    // the list then keeps its current selection. setCurrentIndex does not emit activated, so
    // nothing is stored here.
    const int format =
        m_format->findText(QString::fromStdString(ReadSetting(m_settings, Setting::OutputFormat)),
                           Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (format >= 0)
        m_format->setCurrentIndex(format);
}

void OutputChoice::restoreFolder(const QString& desktopFolder) {
    // Shown with the system's own separators: backslashes on Windows, where Qt gives slashes.
    m_outputFolderPath = QDir::toNativeSeparators(QString::fromStdString(
        ReadSetting(m_settings, Setting::OutputFolder, desktopFolder.toStdString())));
    {
        // The blocker stops textChanged from storing as well, so the explicit Edit1Change below
        // stores exactly once, even when the box already held the same text and no signal would
        // have fired.
        const QSignalBlocker quiet(m_folder);
        m_folder->setText(m_outputFolderPath);
    }
    Edit1Change();
    m_folder->setToolTip(m_outputFolderPath);
}

void OutputChoice::selectSoftwareFormat() {
    // Emits no activated signal, so this choice is not stored. The index refers to the order in
    // which the list was filled.
    m_format->setCurrentIndex(1);
}

void OutputChoice::Edit1Change() {
    StoreChoice(m_window, m_settings, Setting::OutputFolder, m_folder->text());
}

void OutputChoice::ComboBox1Change() {
    StoreChoice(m_window, m_settings, Setting::OutputFormat, m_format->currentText());
}

void OutputChoice::AddMyFolder(const QString& foldername) {
    // Empty or whitespace-only names are ignored, leaving the box, its tooltip and the path as
    // they were.
    if (foldername.trimmed().isEmpty())
        return;
    m_outputFolderPath = foldername;
    // "D:\" becomes "D:"; the root folder "/" itself stays.
    if (m_outputFolderPath.size() > 1 &&
        (m_outputFolderPath.endsWith('\\') || m_outputFolderPath.endsWith('/')))
        m_outputFolderPath.chop(1);
    m_folder->setText(m_outputFolderPath);
    m_folder->setToolTip(m_outputFolderPath);
}

void OutputChoice::ButtonBrowseClick() {
    QFileDialog dialog(m_window, TranslateQ("Select folder:"), m_outputFolderPath);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, TranslateQ("Select"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    m_outputFolderPath = chosen;
    AddMyFolder(chosen);
}

} // namespace brelo
