#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelo {

// The settings file format, in memory: sections and keys in the order they entered the store,
// names compared without regard to ASCII case, values kept verbatim (UTF-8).
class IniFile {
public:
    // Loads text by the reading rules; never fails (unknown lines are skipped).
    static IniFile parse(std::string_view bytes);
    // UTF-8 with BOM, CR LF after every line, one empty line after each section.
    std::string serialize() const;

    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    std::int64_t ReadInteger(std::string_view section, std::string_view key,
                             std::int64_t defaultValue) const;
    void WriteString(std::string_view section, std::string_view key, const std::string& value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    bool ValueExists(std::string_view section, std::string_view key) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    std::vector<Section> m_sections;
};

} // namespace brelo
