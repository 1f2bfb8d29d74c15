#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brelo::platform {

// True when the desktop asks applications for a dark appearance; false when it prefers light,
// says nothing, or can't be asked.
bool AppsUseDarkTheme();

// Keeps telling the program about the desktop's colour scheme while it lives.
class ColorSchemeWatch {
public:
    virtual ~ColorSchemeWatch() = default;
};

// Calls changed on the calling thread with the new verdict of AppsUseDarkTheme each time the
// desktop announces another colour scheme. Null where the desktop announces nothing.
std::unique_ptr<ColorSchemeWatch> watchColorScheme(std::function<void(bool dark)> changed);

// The freedesktop appearance setting "color-scheme": 1 prefers dark, 2 prefers light, 0 (and
// anything else) states no preference.
std::optional<bool> DarkFromColorScheme(unsigned value);

// A GTK theme's name tells its variant: "Adwaita-dark", "Yaru-Dark", "Breeze:dark".
bool GtkThemeNameIsDark(const std::string& name);

// What GTK's settings.ini says: the theme name, unless the file asks for the dark variant of
// whatever theme it names.
bool GtkSettingsAreDark(const std::string& settingsIni);

} // namespace brelo::platform
