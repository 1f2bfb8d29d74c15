#pragma once
#include <string>
#include <string_view>

namespace brelo::platform {

// Text in the system's ANSI code page, as console programs' output and batch files use it.
// Characters the code page lacks become the code page's default character.
std::string AnsiBytes(std::wstring_view text);

// Bytes read in the ANSI code page, as the process runner reads a child's output.
std::wstring FromAnsiBytes(std::string_view bytes);

// The encoder program prints device names in UTF-8, which the runner read in the ANSI code page:
// the text turned back into its bytes and read again as UTF-8. When a character has no byte in
// the code page, or the bytes are no UTF-8, the text comes back unchanged.
std::wstring RedecodeAsUtf8(const std::wstring& text);

} // namespace brelo::platform
