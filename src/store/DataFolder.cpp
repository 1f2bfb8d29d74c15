/*
 * Decides where settings and recording pieces live: the executable's folder after a write probe,
 * otherwise a per-user folder built under configHome.
 */
#include "store/DataFolder.h"

#include "platform/DurableFiles.h"

#include <system_error>

namespace brelo {

namespace fs = std::filesystem;

namespace {

// Takes the string's bytes as UTF-8, whatever the current locale.
fs::path u8path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

bool IsFolderWritable(const fs::path& folder) {
    try {
        return platform::CreateAndRemoveNewFile(folder / "chk.tmp");
    } catch (...) {
        return false;
    }
}

fs::path ChooseDataFolder(const fs::path& executableFolder, const fs::path& configHome,
                          const std::string& companyName, const std::string& productName) {
    if (IsFolderWritable(executableFolder))
        return executableFolder / "";

    // One error code for every step: each failure is ignored and the next step is tried anyway.
    std::error_code ec;
    // Permissions change only when this call created configHome, never an existing folder.
    if (!configHome.empty() && !fs::exists(configHome, ec) &&
        fs::create_directories(configHome, ec)) {
        // A per-user configuration folder is private to its user.
        fs::permissions(configHome, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    const fs::path company = configHome / u8path(companyName);
    fs::create_directory(company, ec);
    const fs::path product = company / u8path(productName);
    fs::create_directory(product, ec);
    return product / "";
}

} // namespace brelo
