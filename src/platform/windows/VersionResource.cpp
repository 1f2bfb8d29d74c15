/*
 * Reads an executable's version resource. It loads the whole block and takes the first language
 * and code page pair from its translation table. Each of the twelve standard strings is then
 * queried under that pair, followed by the fixed file version numbers. A missing string leaves its
 * field empty; only a missing block or translation table throws.
 */
#include "platform/windows/VersionResource.h"

#include "platform/windows/Win32Helpers.h"

#include <cwchar>
#include <system_error>
#include <utility>
#include <vector>
#include <winver.h>

namespace brelo::platform {

namespace {

[[noreturn]] void throwLastError(const char* what) {
    const DWORD error = GetLastError();
    // Some failures leave no error behind; a missing resource is what they mean.
    throw std::system_error(static_cast<int>(error ? error : ERROR_RESOURCE_TYPE_NOT_FOUND),
                            std::system_category(), what);
}

} // namespace

ExeVersion ReadExeVersionResource(const std::wstring& fileName, std::wstring* translation) {
    // The call requires this out parameter, whose value is not used.
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
    if (size == 0)
        throwLastError("the program carries no version information");
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(fileName.c_str(), 0, size, block.data()))
        throwLastError("cannot read the version information");

    struct LanguageAndCodePage {
        WORD language;
        WORD codePage;
    };
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation\\", &value, &length) ||
        length < sizeof(LanguageAndCodePage))
        throwLastError("the version information has no translation table");
    // Only the first pair is used, so a resource with several languages reads just the one listed
    // first.
    const auto* first = static_cast<const LanguageAndCodePage*>(value);
    wchar_t hex[9] = {};
    // Each WORD becomes four lower-case hex digits; 9 wide characters hold the eight and the NUL.
    // Language 0x0409 with code page 0x04b0 gives 040904b0.
    std::swprintf(hex, 9, L"%.4x%.4x", first->language, first->codePage);

    if (translation)
        *translation = hex;
    ExeVersion v;
    const std::pair<const wchar_t*, std::string*> fields[] = {
        {L"\\CompanyName", &v.CompanyName},           {L"\\FileDescription", &v.FileDescription},
        {L"\\FileVersion", &v.FileVersion},           {L"\\InternalName", &v.InternalName},
        {L"\\LegalCopyright", &v.LegalCopyright},     {L"\\LegalTrademarks", &v.LegalTrademarks},
        {L"\\OriginalFileName", &v.OriginalFileName}, {L"\\ProductName", &v.ProductName},
        {L"\\ProductVersion", &v.ProductVersion},     {L"\\Comments", &v.Comments},
        {L"\\PrivateBuild", &v.PrivateBuild},         {L"\\SpecialBuild", &v.SpecialBuild},
    };
    for (const auto& [name, field] : fields) {
        // Paths take the form \StringFileInfo\040904b0\ProductName.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\") + hex + name;
        if (VerQueryValueW(block.data(), path.c_str(), &value, &length) && length > 0) {
            // The length counts the closing NUL where the resource compiler stored one.
            std::wstring text(static_cast<const wchar_t*>(value), length);
            while (!text.empty() && text.back() == L'\0')
                text.pop_back();
            *field = utf8Text(text);
        }
    }

    if (VerQueryValueW(block.data(), L"\\", &value, &length) &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        v.major = HIWORD(fixed->dwFileVersionMS);
        v.minor = LOWORD(fixed->dwFileVersionMS);
        v.patch = HIWORD(fixed->dwFileVersionLS);
        v.build = LOWORD(fixed->dwFileVersionLS);
    }
    return v;
}

} // namespace brelo::platform
