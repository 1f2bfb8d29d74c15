#pragma once
#include <filesystem>
#include <string>

namespace brelo {

// True when a new file can be created in folder: creates "chk.tmp" exclusively and removes it.
// Never throws; an existing "chk.tmp" makes the folder count as not writable.
bool IsFolderWritable(const std::filesystem::path& folder);

// The folder of "settings.ini" and of a recording's pieces: the executable's folder when it is
// writable, otherwise configHome/company/product, created one level at a time. An empty
// configHome gives the relative company/product folder, as a failed folder query does.
std::filesystem::path ChooseDataFolder(const std::filesystem::path& executableFolder,
                                       const std::filesystem::path& configHome,
                                       const std::string& companyName,
                                       const std::string& productName);

} // namespace brelo
