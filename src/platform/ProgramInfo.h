#pragma once
#include <filesystem>
#include <string>

namespace brelo::platform {

// The per-user folder under which the company's folder, and in it the product's, hold the
// settings when the program's own folder can't: Windows' roaming application-data folder (its
// current path), Linux's XDG configuration home. Where the system names none: on Windows the
// current drive's root, as an empty base followed by "\company" gives; on Linux nothing.
std::filesystem::path perUserSettingsBase();

// The version information an executable carries, texts in UTF-8, each empty when absent. Windows
// reads the file's VERSIONINFO resource; Linux carries it as constants generated from the CMake
// project. Throws std::system_error when the file carries none.
struct ExeVersion {
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string PrivateBuild;
    std::string SpecialBuild;
    int major = 0, minor = 0, patch = 0, build = 0; // the fixed file version
};
ExeVersion exeVersion(const std::filesystem::path& executable);

} // namespace brelo::platform
