/*
 * Replaces a file's contents so that the name points to either the old or the new bytes.
 * writeDurably fills a temporary sibling and flushes it to disk. replaceFile renames it over the
 * target and flushes the folder. Errors come back as the system's message text, and success comes
 * back as empty text. CreateAndRemoveNewFile checks whether a new file can be made at a path
 * without touching an existing one.
 */
#include "platform/DurableFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace brelo::platform {

namespace fs = std::filesystem;

namespace {

int writeDurably(const fs::path& tmp, const fs::path& file, const std::string& bytes) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat old {};
    // A replaced file keeps its permission bits; a new one gets 0666 less the umask.
    if (::stat(file.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // An interrupted write is retried, and a short write continues where it stopped.
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the name never points to bytes that are not yet on
    // disk.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int replaceFile(const fs::path& tmp, const fs::path& file) {
    if (::rename(tmp.c_str(), file.c_str()) != 0)
        return errno;
    // Makes the new name itself durable; a failure here loses nothing that is already written.
    fs::path folder = file.parent_path();
    if (folder.empty())
        folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace

std::string ReplaceFileDurably(const fs::path& file, const std::string& bytes) {
    fs::path tmp = file;
    // Example: "settings.json" becomes "settings.json.tmp-4242", so two processes do not share a
    // temporary file.
    tmp += ".tmp-" + std::to_string(::getpid());
    int error = writeDurably(tmp, file, bytes);
    if (error == 0)
        error = replaceFile(tmp, file);
    if (error == 0)
        return {};
    ::unlink(tmp.c_str());
    return std::error_code(error, std::generic_category()).message();
}

bool CreateAndRemoveNewFile(const fs::path& file) {
    // O_EXCL fails on an existing file, so a file already there is never opened or removed.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(file.c_str());
    return true;
}

} // namespace brelo::platform
