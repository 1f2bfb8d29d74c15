#include "localisation/ui/LanguageSelection.h"

#include "localisation/Catalogue.h"
#include "localisation/ui/TranslateForm.h"
#include "platform/DisplayLanguage.h"
#include "store/SettingsKeys.h"
#include "widgets/MessageDialogs.h"

#include <QGuiApplication>

namespace brelo {

LanguageSelection::LanguageSelection(SettingsIni& settings, QWidget* window,
                                     QStringList flagsFolders, std::function<void()> restartWanted)
    : m_settings(settings), m_window(window), m_flagsFolders(std::move(flagsFolders)),
      m_restartWanted(std::move(restartWanted)) {}

void LanguageSelection::load(const QString& executableFolder) {
    Catalogue::global().LoadLanguage(ReadSetting(m_settings, Setting::LanguageFile),
                                     executableFolder.toStdString(),
                                     platform::userDefaultUILanguage());
    // A language read from the right mirrors every window of the program; message boxes and
    // dialogs follow because they all take the application's direction.
    QGuiApplication::setLayoutDirection(Catalogue::global().RightToLeft() ? Qt::RightToLeft
                                                                          : Qt::LeftToRight);
}

void LanguageSelection::Language1Click() {
    QString chosen;
    TTranslateForm form(
        Catalogue::global(), m_flagsFolders, [&chosen](const QString& file) { chosen = file; },
        m_window);
    form.exec();
    if (chosen.isEmpty())
        return;
    SetLanguageFile(chosen);
    m_restartWanted();
}

void LanguageSelection::SetLanguageFile(const QString& Filename) {
    StoreChoice(m_window, m_settings, Setting::LanguageFile, Filename);
}

} // namespace brelo
