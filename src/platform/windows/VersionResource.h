#pragma once
#include "platform/ProgramInfo.h"

#include <string>

namespace brelo::platform {

// Reads fileName's VERSIONINFO resource: the twelve texts of the first language in its
// translation table, in UTF-8 and each empty when absent, and the fixed file version.
// translation, when given, receives that language and code page as eight lower-case hexadecimal
// digits (040904e4). Throws std::system_error with the system's error when the file carries no
// version information or its translation table is missing.
ExeVersion ReadExeVersionResource(const std::wstring& fileName,
                                  std::wstring* translation = nullptr);

} // namespace brelo::platform
