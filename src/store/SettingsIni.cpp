#include "store/SettingsIni.h"

#include "platform/CodePage.h"
#include "store/FileBytes.h"
#include "store/TextEncoding.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brelo {

namespace fs = std::filesystem;

namespace {

enum class Presence { Missing, Loaded, Unreadable, Folder };

// Looks at what the settings path names before opening it: a pipe or a device would block or
// never end, and a folder must never be touched.
Presence readSettings(const fs::path& file, std::string& bytes) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    switch (st.type()) {
    case fs::file_type::not_found:
        return Presence::Missing; // also a link to nothing: the first write creates its target
    case fs::file_type::directory:
        return Presence::Folder;
    case fs::file_type::regular:
        return ReadWholeFile(file, bytes) ? Presence::Loaded : Presence::Unreadable;
    default:
        return Presence::Unreadable; // pipes, sockets, devices, link loops
    }
}

std::string reasonText(int error) {
#ifdef _WIN32
    return std::error_code(error, std::system_category()).message();
#else
    return std::error_code(error, std::generic_category()).message();
#endif
}

std::string utf8Name(const fs::path& file) {
    const std::u8string name = file.u8string();
    return std::string(name.begin(), name.end());
}

// The file a write replaces: where the settings path leads when it is a symbolic link, so that
// the link survives the rename. A link's relative target counts from the link's own folder. A
// chain too long to be real (a loop) is left to fail at the rename.
fs::path writeTarget(const fs::path& file) {
    fs::path current = file;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)))
            return current;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec)
            return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

#ifdef _WIN32

fs::path temporaryName(const fs::path& file) {
    fs::path tmp = file;
    tmp += ".tmp-" + std::to_string(GetCurrentProcessId());
    return tmp;
}

// Writes bytes to tmp and flushes them to the disk; returns 0 or the system error.
DWORD writeDurably(const fs::path& tmp, const fs::path& /*file*/, const std::string& bytes) {
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD error = 0;
    std::size_t done = 0;
    while (done < bytes.size() && error == 0) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(chunk), &written, nullptr))
            error = GetLastError();
        done += written;
    }
    if (error == 0 && !FlushFileBuffers(h))
        error = GetLastError();
    if (!CloseHandle(h) && error == 0)
        error = GetLastError();
    return error;
}

DWORD replaceFile(const fs::path& tmp, const fs::path& file) {
    if (MoveFileExW(tmp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return GetLastError();
}

void removeQuietly(const fs::path& tmp) {
    DeleteFileW(tmp.c_str());
}

#else

fs::path temporaryName(const fs::path& file) {
    fs::path tmp = file;
    tmp += ".tmp-" + std::to_string(::getpid());
    return tmp;
}

int writeDurably(const fs::path& tmp, const fs::path& file, const std::string& bytes) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    // A file the user narrowed (or widened) keeps its permissions across the rewrite.
    struct stat old {};
    if (::stat(file.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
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

void removeQuietly(const fs::path& tmp) {
    ::unlink(tmp.c_str());
}

#endif

} // namespace

SettingsIni::SettingsIni(fs::path file) : m_file(std::move(file)) {
    std::string bytes;
    switch (readSettings(m_file, bytes)) {
    case Presence::Loaded: {
        // A file that is no UTF-8 was saved by hand in the system's code page: read that way, its
        // characters survive the next write (in UTF-8) instead of becoming replacement marks.
        std::string converted;
        std::string_view text = TextAsUtf8(bytes, converted);
        std::string decoded;
        if (!IsValidUtf8(text)) {
            decoded = platform::CodePageToUtf8(text);
            text = decoded;
        }
        m_ini = IniFile::parse(text);
        break;
    }
    case Presence::Unreadable: {
        std::error_code ec;
        fs::remove(m_file, ec); // removes the entry itself, never what a link points to
        break;
    }
    case Presence::Missing:
    case Presence::Folder:
        break;
    }
}

std::string SettingsIni::ReadString(std::string_view section, std::string_view key,
                                    const std::string& defaultValue) const {
    return m_ini.ReadString(section, key, defaultValue);
}

std::int64_t SettingsIni::ReadInteger(std::string_view section, std::string_view key,
                                      std::int64_t defaultValue) const {
    return m_ini.ReadInteger(section, key, defaultValue);
}

void SettingsIni::WriteString(std::string_view section, std::string_view key,
                              const std::string& value) {
    m_ini.WriteString(section, key, value);
}

void SettingsIni::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    m_ini.WriteInteger(section, key, value);
}

bool SettingsIni::ValueExists(std::string_view section, std::string_view key) const {
    return m_ini.ValueExists(section, key);
}

void SettingsIni::UpdateFile() {
    if (m_writingEnded)
        return;
    const std::string bytes = m_ini.serialize();
    const fs::path target = writeTarget(m_file);
    const fs::path tmp = temporaryName(target);
    auto error = writeDurably(tmp, target, bytes);
    if (error == 0)
        error = replaceFile(tmp, target);
    if (error == 0) {
        m_failureReported = false;
        return;
    }
    removeQuietly(tmp);
    const std::string reason = reasonText(static_cast<int>(error));
    if (!m_reporter) {
        throw SettingsWriteError("Cannot write the settings file \"" + utf8Name(target) +
                                 "\": " + reason);
    }
    if (!m_failureReported) {
        m_failureReported = true;
        m_reporter(target, reason);
    }
}

void SettingsIni::setWriteFailureReporter(WriteFailureReporter reporter) {
    m_reporter = std::move(reporter);
}

void SettingsIni::DeleteSettingsFile() {
    m_writingEnded = true;
    std::error_code ec;
    const fs::path target = writeTarget(m_file);
    if (!fs::is_directory(fs::symlink_status(target, ec)))
        fs::remove(target, ec);
}

} // namespace brelo
