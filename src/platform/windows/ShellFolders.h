#pragma once
#include <filesystem>
#include <string>

namespace brelo::platform {

// The user's roaming application-data folder (CSIDL_APPDATA, its current path, not the default
// one); empty when the system can't name it.
std::filesystem::path RoamingAppDataFolder();

// The user's desktop folder (CSIDL_DESKTOP, current path), the output folder's default; empty when
// the system can't name it.
std::filesystem::path DesktopFolder();

// The running program's file and its folder, whatever the length of the path.
std::filesystem::path ProgramFile();
std::filesystem::path ProgramFolder();

} // namespace brelo::platform
