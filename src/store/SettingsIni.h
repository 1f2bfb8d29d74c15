#pragma once
#include "store/IniFile.h"

#include <cstdint>
#include <filesystem>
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
// never a truncated one.
class SettingsIni {
public:
    // Opens the store: loads an existing file. An entry that is present but cannot be read as a
    // file (unreadable, a pipe, a broken link) is deleted and the store starts empty; a folder of
    // that name is left alone (the store starts empty and UpdateFile will report the failure).
    // No file is created until the first UpdateFile. Never throws for a bad file.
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
    // Throws SettingsWriteError naming the file and the system's reason; the store keeps its
    // values, so the next successful UpdateFile brings the file up to date.
    void UpdateFile();

private:
    std::filesystem::path m_file;
    IniFile m_ini;
};

inline constexpr const char* SettingsSection = "Settings";

} // namespace brelo
