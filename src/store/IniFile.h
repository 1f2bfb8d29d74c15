#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brelo {

// The settings file format, in memory: sections and keys in the order they entered the store,
// names compared without regard to ASCII case, values kept verbatim (UTF-8 or whatever bytes the
// file held; nothing is decoded, so nothing is lost on a rewrite).
//
// Reading rules: every line (ended by CR LF, LF or CR) is trimmed of bytes up to 0x20 at both
// ends; empty lines and lines beginning with ";" are skipped; "[name]" opens the section named by
// the trimmed text between the brackets; within a section a line with "=" gives a key (the text
// before the first "=", trailing blanks removed) and its value (the text after it, leading blanks
// removed); lines before the first section and lines without "=" are ignored. The text is read
// as TextAsUtf8 gives it: leading UTF-8 byte-order marks are dropped, and a file saved as UTF-16
// (either byte order, with its mark) is read as well. The writer always writes UTF-8.
//
// Repeated names: the first occurrence of a key wins and later ones are dropped, so a rewrite
// keeps the key at its first position with its first value. A section header that appears again
// continues the section opened first.
class IniFile {
public:
    // Loads text by the reading rules; never fails, takes time linear in the size of bytes.
    static IniFile parse(std::string_view bytes);
    // UTF-8 byte-order mark, then per section its "[name]" line, one "key=value" line per key and
    // one empty line; CR LF after every line, the last one included.
    std::string serialize() const;

    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // The value as a decimal integer (an optional sign, then digits only); the default when the
    // key is missing, the text is no integer or does not fit.
    std::int64_t ReadInteger(std::string_view section, std::string_view key,
                             std::int64_t defaultValue) const;
    // Throws std::invalid_argument for a name or value that the next load could not give back:
    // a line break anywhere, a name with blanks (bytes up to 0x20) at its ends, a key holding "="
    // or beginning with ";" or "[". Such a write would otherwise plant other keys in the file or
    // lose this one, silently. Blanks at the ends of a value are written, and lost on the next
    // load, as with a value typed by hand.
    void WriteString(std::string_view section, std::string_view key, const std::string& value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    bool ValueExists(std::string_view section, std::string_view key) const;

private:
    // Positions of names in a list, found by name without regard to ASCII case. Open addressing
    // over the list itself: no copy of a name and no allocation per name, so a file of millions
    // of keys loads about as fast as it is read. nameOf(position) gives the name at a position.
    class NameIndex {
    public:
        template <class NameOf> std::size_t find(std::string_view name, const NameOf& nameOf) const;
        // The position already holding name, or npos after recording that position holds it.
        template <class NameOf>
        std::size_t insert(std::string_view name, std::size_t position, const NameOf& nameOf);

    private:
        struct Slot {
            std::uint64_t hash = 0;
            std::size_t position = 0; // position + 1; 0 marks a free slot
        };
        void grow();
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };

    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        NameIndex keyIndex;
    };

    const std::string* find(std::string_view section, std::string_view key) const;
    Section& sectionFor(std::string_view section);
    // Adds the key when it is new and returns npos; otherwise returns its position.
    static std::size_t addKey(Section& s, std::string_view key, std::string_view value);

    std::vector<Section> m_sections;
    NameIndex m_sectionIndex;
};

} // namespace brelo
