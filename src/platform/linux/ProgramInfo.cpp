/*
 * Supplies the Linux program facts: the per-user settings base, taken from XDG_CONFIG_HOME or
 * HOME, and version details filled from build constants.
 */
#include "platform/ProgramInfo.h"

#include "BuildInfo.h"

#include <cstdlib>

namespace brelo::platform {

std::filesystem::path perUserSettingsBase() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the desktop's own programs do.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; a relative value such as "cfg" falls through to HOME.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return std::filesystem::path(home) / ".config";
    // An empty path when neither variable gives a usable value.
    return {};
}

// The path is unused; every field comes from build constants, and three fields copy the ones set
// just before them.
ExeVersion exeVersion(const std::filesystem::path&) {
    ExeVersion v;
    v.CompanyName = build::CompanyName;
    v.ProductName = build::ProductName;
    v.FileDescription = v.ProductName;
    v.LegalCopyright = build::LegalCopyright;
    v.FileVersion = build::FileVersion;
    v.ProductVersion = v.FileVersion;
    v.InternalName = "brelo-screen-recorder";
    v.OriginalFileName = v.InternalName;
    v.major = build::VersionMajor;
    v.minor = build::VersionMinor;
    v.patch = build::VersionPatch;
    v.build = build::VersionBuild;
    return v;
}

} // namespace brelo::platform
