#pragma once
#include <string>

namespace brelo::platform {

// An executable's version information as its VERSIONINFO resource holds it: the twelve texts of
// the first language in its translation table (each empty when absent), that language and code
// page as eight lower-case hexadecimal digits, and the fixed file version.
struct ExeVersionResource {
    std::wstring CompanyName;
    std::wstring FileDescription;
    std::wstring FileVersion;
    std::wstring InternalName;
    std::wstring LegalCopyright;
    std::wstring LegalTrademarks;
    std::wstring OriginalFileName;
    std::wstring ProductName;
    std::wstring ProductVersion;
    std::wstring Comments;
    std::wstring PrivateBuild;
    std::wstring SpecialBuild;
    std::wstring translation; // for example 040904e4
    unsigned major = 0, minor = 0, patch = 0, build = 0;
};

// Reads fileName's version information. Throws std::system_error with the system's error when the
// file carries none or its translation table is missing.
ExeVersionResource ReadExeVersionResource(const std::wstring& fileName);

} // namespace brelo::platform
