#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace brelo {

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

// UTF-16 text without its mark as UTF-8. A surrogate without its partner and half a unit at the
// end each become U+FFFD, so nothing ends the conversion early.
std::string Utf16ToUtf8(std::string_view bytes, bool littleEndian);

// True when bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// A text file's content as UTF-8, whatever byte-order marks it begins with: every UTF-8 mark at
// the start is dropped (an editor that adds one on each save may leave several), and text marked
// as UTF-16, low or high byte first, is converted. Bytes without a mark are taken as UTF-8. The
// result views bytes itself, or converted when a conversion was needed; no copy otherwise.
std::string_view TextAsUtf8(std::string_view bytes, std::string& converted);

} // namespace brelo
