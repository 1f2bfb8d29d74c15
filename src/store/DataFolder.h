#pragma once
#include <filesystem>
#include <string>

namespace brelo {

// True when a new file can be created in folder: creates "chk.tmp" exclusively (only when it
// does not exist yet) and removes it again. Never throws; any error of the creation, a folder
// that does not exist and an existing "chk.tmp" all count as not writable.
bool IsFolderWritable(const std::filesystem::path& folder);

// The folder of "settings.ini" and of a recording's pieces: the executable's folder when it is
// writable, otherwise configHome/company/product, created one level at a time with failures
// ignored (configHome itself is created first when it is missing, as a fresh account may lack
// it). An empty configHome gives the relative company/product folder, as a failed folder query
// does. The result ends with a separator, so both `/ "settings.ini"` and appending a file name
// to its text name a file inside it.
std::filesystem::path ChooseDataFolder(const std::filesystem::path& executableFolder,
                                       const std::filesystem::path& configHome,
                                       const std::string& companyName,
                                       const std::string& productName);

} // namespace brelo
