/*
 * Resolves the per-user settings base to the roaming application-data folder, or to the current
 * drive's root when the shell can't name it, and reads an executable's version resource.
 */
#include "platform/ProgramInfo.h"

#include "platform/windows/ShellFolders.h"
#include "platform/windows/VersionResource.h"

namespace brelo::platform {

std::filesystem::path perUserSettingsBase() {
    const std::filesystem::path base = RoamingAppDataFolder();
    return base.empty() ? std::filesystem::path(L"\\") : base;
}

ExeVersion exeVersion(const std::filesystem::path& executable) {
    return ReadExeVersionResource(executable.wstring());
}

} // namespace brelo::platform
