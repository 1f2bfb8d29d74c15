/*
 * Asks the shell for the user's known folders and the module loader for the running executable's
 * path, giving an empty path whenever a call fails.
 */
#include "platform/windows/ShellFolders.h"

#include "platform/ProgramInfo.h"

#include "platform/windows/Win32Helpers.h"

#include <shlobj.h>

#include <vector>

namespace brelo::platform {

namespace fs = std::filesystem;

namespace {

fs::path shellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    // Any failure, such as a folder that can't be named, gives an empty path, which callers read
    // as unknown.
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return fs::path(path);
}

} // namespace

fs::path RoamingAppDataFolder() {
    return shellFolder(CSIDL_APPDATA);
}

fs::path DesktopFolder() {
    return shellFolder(CSIDL_DESKTOP);
}

fs::path ProgramFile() {
    // The call cuts a longer path short and says so only by filling the whole buffer.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // n below the buffer size means the whole path fit; n equal to it means truncation, so the
        // buffer doubles: 260, 520, 1040 and onwards.
        if (n < buffer.size())
            return fs::path(std::wstring(buffer.data(), n));
        // Once the buffer has reached 32768 characters, a full buffer gives an empty path instead
        // of growing further.
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

fs::path ProgramFolder() {
    // Empty whenever ProgramFile fails, since an empty path's parent is empty.
    return ProgramFile().parent_path();
}

} // namespace brelo::platform
