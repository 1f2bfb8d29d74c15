#include "store/SettingsIni.h"

#include "platform/CodePage.h"
#include "platform/DurableFiles.h"
#include "store/FileBytes.h"
#include "store/TextEncoding.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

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
    const std::string reason = platform::ReplaceFileDurably(target, bytes);
    if (reason.empty()) {
        m_failureReported = false;
        return;
    }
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
