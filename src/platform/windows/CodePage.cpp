/*
 * Reads ANSI code page bytes as UTF-16, then hands that text to utf8Text.
 */
#include "platform/CodePage.h"

#include "platform/windows/AnsiText.h"
#include "platform/windows/Win32Helpers.h"

namespace brelo::platform {

std::string CodePageToUtf8(std::string_view bytes) {
    return utf8Text(FromAnsiBytes(bytes));
}

} // namespace brelo::platform
