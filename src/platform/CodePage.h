#pragma once
#include <string>
#include <string_view>

namespace brelo::platform {

// Text that an older program or a hand edit saved in the system's 8-bit code page, as UTF-8:
// on Windows the ANSI code page; elsewhere the locale's character set, or Latin-1 where that is
// UTF-8 or plain ASCII (neither is an 8-bit code page) or does not fit the bytes. Every byte
// becomes a character: nothing is dropped or replaced.
std::string CodePageToUtf8(std::string_view bytes);

// Latin-1 bytes (every byte the character of the same number) as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

} // namespace brelo::platform
