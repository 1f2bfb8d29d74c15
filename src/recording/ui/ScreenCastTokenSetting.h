#pragma once
#include <QString>

class QWidget;

namespace brelo {

class SettingsIni;

// The Wayland desktop's token for the screen the user shared last: kept, it spares the user the
// desktop's question at the next RECORD.
class ScreenCastTokenSetting {
public:
    ScreenCastTokenSetting(SettingsIni& settings, QWidget* window);

    QString read() const;
    void keep(const QString& token);

private:
    SettingsIni& m_settings;
    QWidget* m_window;
};

} // namespace brelo
