#pragma once
#include <string>
#include <string_view>

namespace brelo::platform {

// Text in the system's ANSI code page, as console programs' output and batch files use it.
// Characters the code page lacks become the code page's default character.
std::string AnsiBytes(std::wstring_view text);

// Bytes read in the ANSI code page, as the process runner reads a child's output.
std::wstring FromAnsiBytes(std::string_view bytes);

} // namespace brelo::platform
