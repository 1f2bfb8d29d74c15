/*
 * Connects the catalogue to the running program. load fills the global catalogue from the stored
 * setting and the platform's user interface language number, sets the application's layout
 * direction and installs the toolkit's own translation. Language1Click runs the language dialog
 * and, when a different file was chosen, stores it and calls the restart callback.
 */
#include "localisation/ui/LanguageSelection.h"

#include "localisation/Catalogue.h"
#include "localisation/ui/TranslateForm.h"
#include "platform/DisplayLanguage.h"
#include "store/SettingsKeys.h"
#include "widgets/MessageDialogs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace brelo {

LanguageSelection::LanguageSelection(SettingsIni& settings, QWidget* window,
                                     QStringList flagsFolders, std::function<void()> restartWanted)
    : m_settings(settings), m_window(window), m_flagsFolders(std::move(flagsFolders)),
      m_restartWanted(std::move(restartWanted)) {}

LanguageSelection::~LanguageSelection() {
    // Takes the translation out of the application's list before the owning pointer deletes it.
    if (m_toolkitTexts)
        QCoreApplication::removeTranslator(m_toolkitTexts.get());
}

void LanguageSelection::load(const QString& executableFolder) {
    Catalogue::global().LoadLanguage(ReadSetting(m_settings, Setting::LanguageFile),
                                     executableFolder.toStdString(),
                                     platform::userDefaultUILanguage());
    // A language read from the right mirrors every window of the program; message boxes and
    // dialogs follow because they all take the application's direction.
    QGuiApplication::setLayoutDirection(Catalogue::global().RightToLeft() ? Qt::RightToLeft
                                                                          : Qt::LeftToRight);
    // A second load drops the earlier translation first, so translations never pile up.
    if (m_toolkitTexts) {
        QCoreApplication::removeTranslator(m_toolkitTexts.get());
        m_toolkitTexts.reset();
    }
    const std::string code = Catalogue::global().LanguageCode();
    if (code.empty())
        return;
    // Where the toolkit was installed with its translations (Debian's qt6-translations-l10n);
    // without them its texts stay English.
    auto texts = std::make_unique<QTranslator>();
    // The translator is kept only when both loading and installing succeed. Otherwise the
    // unique_ptr deletes it when the function returns, and the toolkit's texts stay English.
    if (texts->load(QLocale(QString::fromStdString(code)), QStringLiteral("qtbase"),
                    QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(texts.get()))
        m_toolkitTexts = std::move(texts);
}

void LanguageSelection::Language1Click() {
    QString chosen;
    TTranslateForm form(
        Catalogue::global(), m_flagsFolders, [&chosen](const QString& file) { chosen = file; },
        m_window);
    form.exec();
    // The form calls back only after OK confirmed a different language, so an empty name means
    // cancel or no change, and no restart is asked for.
    if (chosen.isEmpty())
        return;
    SetLanguageFile(chosen);
    m_restartWanted();
}

void LanguageSelection::SetLanguageFile(const QString& Filename) {
    StoreChoice(m_window, m_settings, Setting::LanguageFile, Filename);
}

} // namespace brelo
