#include "platform/DesktopNotifier.h"

#include "platform/windows/Win32Helpers.h"

#include <shellapi.h>

namespace brelo::platform {

// Windows shows such messages as the balloon of a notification-area icon, which belongs to the
// tray; there is no service of its own to call without one.
std::unique_ptr<DesktopNotifier> desktopNotifier() {
    return nullptr;
}

void showFileInFolder(const std::string& file,
                      std::function<void(const std::string& folder)> openFolder) {
    const std::wstring parameters = L"/select,\"" + wideText(file) + L"\"";
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports failure as a value of 32 or less.
    if (result > 32 || !openFolder)
        return;
    const std::size_t slash = file.find_last_of("\\/");
    openFolder(slash == std::string::npos ? std::string(".") : file.substr(0, slash));
}

} // namespace brelo::platform
