/*
 * Decides between a dark and a light appearance from three sources: the freedesktop color-scheme
 * number, a GTK theme's name, and the text of GTK's settings.ini. The settings check falls back on
 * the theme-name check.
 */
#include "platform/ColorScheme.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace brelo::platform {

namespace {

// Passing each byte through unsigned char keeps std::tolower defined for bytes above 0x7F.
std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    // An empty or all-whitespace string trims to empty text.
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::optional<bool> DarkFromColorScheme(unsigned value) {
    if (value == 1)
        return true;
    if (value == 2)
        return false;
    return std::nullopt;
}

bool GtkThemeNameIsDark(const std::string& name) {
    // After trimming and lowering, "Yaru-Dark " matches. The name must be longer than the suffix,
    // so "-dark" on its own is not dark.
    const std::string n = lowered(trimmed(name));
    // The variant is the last part of the name, after a dash or, in GTK_THEME, a colon.
    for (const char* suffix : {"-dark", ":dark", "_dark"})
        if (n.size() > std::char_traits<char>::length(suffix) && n.ends_with(suffix))
            return true;
    return false;
}

bool GtkSettingsAreDark(const std::string& settingsIni) {
    std::istringstream in(settingsIni);
    std::string line;
    std::string themeName;
    bool preferDark = false;
    // Lines without '=' (section headers) are skipped. A key that appears again overrides its
    // earlier value.
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = lowered(trimmed(line.substr(eq + 1)));
        if (key == "gtk-application-prefer-dark-theme")
            preferDark = value == "1" || value == "true";
        else if (key == "gtk-theme-name")
            themeName = value;
    }
    // A dark preference wins over any theme name, and an empty name counts as not dark.
    return preferDark || GtkThemeNameIsDark(themeName);
}

} // namespace brelo::platform
