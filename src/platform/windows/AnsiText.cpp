#include "platform/windows/AnsiText.h"

#include "platform/windows/Win32Helpers.h"

#include <optional>

namespace brelo::platform {

namespace {

// strict: fail on a character the code page can't hold instead of putting its default there.
std::optional<std::string> encode(std::wstring_view text, bool strict) {
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr,
                                      strict ? &usedDefault : nullptr);
    if (n <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::optional<std::wstring> decode(unsigned codePage, std::string_view bytes, DWORD flags) {
    if (bytes.empty())
        return std::wstring();
    const int length = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), length, text.data(), n);
    return text;
}

} // namespace

std::string AnsiBytes(std::wstring_view text) {
    return encode(text, false).value_or(std::string());
}

std::wstring FromAnsiBytes(std::string_view bytes) {
    return decode(CP_ACP, bytes, 0).value_or(std::wstring());
}

std::wstring RedecodeAsUtf8(const std::wstring& text) {
    const auto bytes = encode(text, true);
    if (!bytes)
        return text;
    return decode(CP_UTF8, *bytes, MB_ERR_INVALID_CHARS).value_or(text);
}

} // namespace brelo::platform
