/*
 * Converts between UTF-16 and the ANSI code page in two passes: one call learns the output length
 * and a second fills a buffer of that size.
 */
#include "platform/windows/AnsiText.h"

#include "platform/windows/Win32Helpers.h"

#include <optional>

namespace brelo::platform {

namespace {

std::optional<std::string> encode(std::wstring_view text) {
    // Empty input passes through as empty, since a zero length makes the conversion call fail.
    if (text.empty())
        return std::string();
    // An explicit length means no terminating NUL is counted or written.
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::optional<std::wstring> decode(std::string_view bytes) {
    if (bytes.empty())
        return std::wstring();
    const int length = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), n);
    return text;
}

} // namespace

std::string AnsiBytes(std::wstring_view text) {
    // A failed conversion comes out as an empty string, just like empty input.
    return encode(text).value_or(std::string());
}

std::wstring FromAnsiBytes(std::string_view bytes) {
    return decode(bytes).value_or(std::wstring());
}

} // namespace brelo::platform
