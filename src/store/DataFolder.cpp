#include "store/DataFolder.h"

#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brelo {

namespace fs = std::filesystem;

namespace {

// Creates path only if nothing exists there yet and removes it again; true when that worked.
bool createAndRemove(const fs::path& path) {
#ifdef _WIN32
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
#else
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(path.c_str());
    return true;
#endif
}

fs::path u8path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

bool IsFolderWritable(const fs::path& folder) {
    try {
        return createAndRemove(folder / "chk.tmp");
    } catch (...) {
        return false;
    }
}

fs::path ChooseDataFolder(const fs::path& executableFolder, const fs::path& configHome,
                          const std::string& companyName, const std::string& productName) {
    if (IsFolderWritable(executableFolder))
        return executableFolder / "";

    std::error_code ec;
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
