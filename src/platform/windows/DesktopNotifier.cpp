#include "platform/DesktopNotifier.h"

#include <windows.h>

#include <shellapi.h>

namespace brelo::platform {

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(),
                        size);
    return result;
}

} // namespace

// Windows shows such messages as the balloon of a notification-area icon, which belongs to the
// tray; there is no service of its own to call without one.
std::unique_ptr<DesktopNotifier> desktopNotifier() {
    return nullptr;
}

void showFileInFolder(const std::string& file,
                      std::function<void(const std::string& folder)> openFolder) {
    const std::wstring parameters = L"/select,\"" + wide(file) + L"\"";
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports failure as a value of 32 or less.
    if (result > 32 || !openFolder)
        return;
    const std::size_t slash = file.find_last_of("\\/");
    openFolder(slash == std::string::npos ? std::string(".") : file.substr(0, slash));
}

} // namespace brelo::platform
