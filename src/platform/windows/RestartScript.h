#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace brelo::platform {

// The content of "start.bat", the script that starts the program again once this instance has
// ended: in the system's ANSI code page without byte-order mark, every line ended by CR LF. The
// "timeout 1" pause, which gives the ending instance its second, exists from Windows 6 on.
std::string RestartScriptBytes(const std::wstring& executable, unsigned windowsMajorVersion);

// The major version of the Windows we run on, as the system itself knows it: unlike
// GetVersionExW, not what a manifest lets the program believe.
unsigned WindowsMajorVersion();

// Writes dataFolder + "start.bat" for the running program, replacing any earlier one, and
// returns its path. Throws std::system_error when the file can't be written.
std::filesystem::path WriteRestartScript(const std::filesystem::path& dataFolder);

// Runs the script hidden, in dataFolder, owned by the given window (0: none). The result of the
// shell call is not looked at: the program ends anyway.
void RunRestartScript(const std::filesystem::path& script, const std::filesystem::path& dataFolder,
                      std::uintptr_t ownerWindow);

} // namespace brelo::platform
