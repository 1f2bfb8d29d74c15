/*
 * Reads the screen-cast token from one settings key and stores it back through StoreChoice with
 * the window, as the other choice classes in this folder do.
 */
#include "recording/ui/ScreenCastTokenSetting.h"

#include "store/SettingsKeys.h"
#include "widgets/MessageDialogs.h"

namespace brelo {

ScreenCastTokenSetting::ScreenCastTokenSetting(SettingsIni& settings, QWidget* window)
    : m_settings(settings), m_window(window) {}

QString ScreenCastTokenSetting::read() const {
    return QString::fromStdString(ReadSetting(m_settings, Setting::ScreenCastToken));
}

void ScreenCastTokenSetting::keep(const QString& token) {
    StoreChoice(m_window, m_settings, Setting::ScreenCastToken, token);
}

} // namespace brelo
