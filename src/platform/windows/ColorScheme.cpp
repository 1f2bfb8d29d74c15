#include "platform/ColorScheme.h"

#include <windows.h>

namespace brelo::platform {

bool AppsUseDarkTheme() {
    HKEY key = nullptr;
    // Read only, never created: a missing key means the light look.
    if (RegOpenKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\\", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD value = 1;
    DWORD size = sizeof value;
    const LONG status = RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // Only a number counts; a value of another type is read as light.
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 0;
}

std::unique_ptr<ColorSchemeWatch> watchColorScheme(std::function<void(bool)>) {
    // The mode is read when "Automatic" is chosen and at start-up.
    return nullptr;
}

} // namespace brelo::platform
