/*
 * Converts between UTF-8 and UTF-16 with a measuring call followed by a filling call, and
 * registers each window class name once per process.
 */
#include "platform/windows/Win32Helpers.h"

#include <map>

namespace brelo::platform {

std::wstring wideText(const std::string& utf8) {
    if (utf8.empty())
        return {};
    // The first call only measures; when it returns 0, the result stays empty.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(),
                        size);
    return result;
}

std::string utf8Text(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

ATOM registerWindowClass(const wchar_t* name, WNDPROC procedure) {
    // Only the user-interface thread creates windows.
    static std::map<std::wstring, ATOM> registered;
    const auto known = registered.find(name);
    if (known != registered.end())
        return known->second;
    // Zeroed fields mean no icon, cursor or background brush, so painting is left entirely to the
    // procedure.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    const ATOM atom = RegisterClassExW(&wc);
    if (atom)
        registered[name] = atom;
    return atom;
}

} // namespace brelo::platform
