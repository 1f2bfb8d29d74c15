#pragma once
#include "store/IniFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brelo {

class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one settings store, bound to "settings.ini". Every writer calls UpdateFile right after its
// write. UpdateFile writes a temporary file beside the settings file, forces it to the disk and
// renames it over the old one, so an interrupted write leaves the old or the new file whole,
// never a truncated one. A settings file that is a symbolic link stays one: the write goes to
// the file the link leads to (through every link of a chain), the temporary file beside it.
class SettingsIni {
public:
    // Tells the user that the file could not be written: the file the write went to and the
    // system's reason.
    using WriteFailureReporter =
        std::function<void(const std::filesystem::path& file, const std::string& reason)>;

    // Opens the store: loads an existing file. An entry that is present but cannot be read as a
    // file (unreadable, a pipe, a broken link) is deleted and the store starts empty; a folder of
    // that name is left alone (the store starts empty and UpdateFile will report the failure).
    // No file is created until the first UpdateFile. Never throws for a bad file. A file that is
    // not UTF-8 (after any byte-order mark) is read in the system's 8-bit code page, so that a
    // hand edit's accented letters come back as such and are written as UTF-8 from then on.
    explicit SettingsIni(std::filesystem::path file);

    const std::filesystem::path& fileName() const { return m_file; }

    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    std::int64_t ReadInteger(std::string_view section, std::string_view key,
                             std::int64_t defaultValue) const;
    // See IniFile::WriteString for the names and values refused with std::invalid_argument.
    void WriteString(std::string_view section, std::string_view key, const std::string& value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Without a reporter, a failed write throws SettingsWriteError naming the file and the
    // system's reason. With one, the failure goes to the reporter instead, once: later failures
    // stay quiet until a write has succeeded again, so a folder that cannot be written gives one
    // message rather than one per change. Either way the store keeps its values, and the next
    // successful UpdateFile brings the file up to date.
    void UpdateFile();
    void setWriteFailureReporter(WriteFailureReporter reporter);

    // Reset to Defaults: deletes the settings file (where a link leads; the link stays for the
    // next instance to write through) and ends writing for good. Every later UpdateFile leaves
    // the disk alone, so nothing this instance still does on its way out can bring the old
    // choices back. A failure of the delete is ignored.
    void DeleteSettingsFile();
    bool writingEnded() const { return m_writingEnded; }

private:
    std::filesystem::path m_file;
    IniFile m_ini;
    WriteFailureReporter m_reporter;
    bool m_failureReported = false;
    bool m_writingEnded = false;
};

inline constexpr const char* SettingsSection = "Settings";

} // namespace brelo
