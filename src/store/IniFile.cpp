/*
 * Parses and writes the settings text, keeping sections and their keys in vectors in entry order,
 * each list paired with a NameIndex that maps case-folded names to positions. parse and the write
 * methods both go through sectionFor and addKey, so a repeated name finds its first position
 * instead of adding a second entry. WriteString then overwrites the found value, while parse keeps
 * the first one. Lookups go through find: section index, then that section's key index.
 */
#include "store/IniFile.h"

#include "store/TextEncoding.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace brelo {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Bytes up to 0x20 are exactly the characters up to U+0020: every byte of a multi-byte UTF-8
// sequence is 0x80 or above, so trimming bytes never cuts a character.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view trimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

std::string_view trim(std::string_view s) {
    return trimRight(trimLeft(s));
}

char lowerAscii(char c) {
    // Only A to Z fold; bytes of 0x80 and above compare exactly, so "É" and "é" stay different
    // names.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

// FNV-1a over the lower-case bytes.
std::uint64_t hashIgnoringCase(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(lowerAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

void checkSection(std::string_view section) {
    // An empty section name passes; "[]" reads it back.
    if (hasLineBreak(section) || trim(section) != section) {
        throw std::invalid_argument("Invalid settings section name \"" + std::string(section) +
                                    "\"");
    }
}

void checkKey(std::string_view key) {
    if (hasLineBreak(key) || trim(key) != key || key.find('=') != std::string_view::npos ||
        (!key.empty() && (key.front() == ';' || key.front() == '['))) {
        throw std::invalid_argument("Invalid settings key \"" + std::string(key) + "\"");
    }
}

} // namespace

template <class NameOf>
std::size_t IniFile::NameIndex::find(std::string_view name, const NameOf& nameOf) const {
    if (m_slots.empty())
        return std::string_view::npos;
    const std::uint64_t hash = hashIgnoringCase(name);
    const std::size_t mask = m_slots.size() - 1;
    // Linear probing from hash & mask; the mask works because sizes are 16 doubled. The loop ends
    // because insert keeps the table at most half full, so a free slot always exists.
    for (std::size_t i = hash & mask; m_slots[i].position != 0; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        // Hashes are compared first; nameOf is called only on a match, with the stored position
        // less one.
        if (slot.hash == hash && equalIgnoringCase(nameOf(slot.position - 1), name))
            return slot.position - 1;
    }
    return std::string_view::npos;
}

template <class NameOf>
std::size_t IniFile::NameIndex::insert(std::string_view name, std::size_t position,
                                       const NameOf& nameOf) {
    // With 16 slots, the ninth name gives (8 + 1) * 2 = 18 > 16 and the table grows to 32, so at
    // most 8 of 16 slots are ever used.
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    const std::uint64_t hash = hashIgnoringCase(name);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    for (; m_slots[i].position != 0; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.hash == hash && equalIgnoringCase(nameOf(slot.position - 1), name))
            return slot.position - 1;
    }
    m_slots[i] = Slot{hash, position + 1};
    ++m_count;
    return std::string_view::npos;
}

void IniFile::NameIndex::grow() {
    std::vector<Slot> old = std::move(m_slots);
    // Rehashing uses the stored hashes, so no name is looked up; old entries are distinct, so no
    // comparison is needed.
    m_slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].position != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

IniFile IniFile::parse(std::string_view bytes) {
    IniFile ini;
    std::string converted;
    // bytes may now view into converted, which must outlive the loop.
    bytes = TextAsUtf8(bytes, converted);

    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", pos);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = bytes.substr(pos);
            pos = bytes.size();
        } else {
            line = bytes.substr(pos, end - pos);
            pos = end + 1;
            // CR LF counts as one break and a lone CR as one too: "a\r\n\r\nb" gives "a", an empty
            // line and "b".
            if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n')
                ++pos;
        }

        line = trim(line);
        if (line.empty() || line.front() == ';')
            continue;
        // "[x" is no header; inside a section it has no "=" and is dropped.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // The reference stays valid only until another section is pushed; the pointer is taken
            // again at each header.
            current = &ini.sectionFor(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        if (current == nullptr)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        // Leading blanks of the key and trailing blanks of the value are already gone with the
        // line trim.
        addKey(*current, trimRight(line.substr(0, eq)), trimLeft(line.substr(eq + 1)));
    }
    return ini;
}

std::string IniFile::serialize() const {
    // Each section adds "[", "]", CR LF and the empty line's CR LF, 6 bytes; each key adds "=" and
    // CR LF, 3, so the reserve is exact.
    std::size_t size = ByteOrderMark.size();
    for (const Section& s : m_sections) {
        size += s.name.size() + 6;
        for (const auto& [key, value] : s.keys)
            size += key.size() + value.size() + 3;
    }

    std::string out;
    out.reserve(size);
    out += ByteOrderMark;
    for (const Section& s : m_sections) {
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const auto& [key, value] : s.keys) {
            out += key;
            out += '=';
            out += value;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
    const std::string* value = find(section, key);
    return value ? *value : defaultValue;
}

std::int64_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int64_t defaultValue) const {
    const std::string* value = find(section, key);
    if (!value)
        return defaultValue;
    std::string_view text = *value;
    // from_chars takes a minus but no plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return defaultValue;
    }
    if (text.empty())
        return defaultValue;
    std::int64_t result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result, 10);
    // Trailing text such as "12 " or "12abc" and out-of-range digits both give the default.
    if (ec != std::errc() || end != text.data() + text.size())
        return defaultValue;
    return result;
}

void IniFile::WriteString(std::string_view section, std::string_view key,
                          const std::string& value) {
    checkSection(section);
    checkKey(key);
    // A line break would split the value into extra lines, possibly new keys, on the next load.
    if (hasLineBreak(value)) {
        throw std::invalid_argument("The setting \"" + std::string(key) +
                                    "\" cannot hold a line break");
    }
    Section& s = sectionFor(section);
    // A new key is added with its value; an existing one keeps its position and takes the new
    // value.
    const std::size_t existing = addKey(s, key, value);
    if (existing != std::string_view::npos)
        s.keys[existing].second = value;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    // to_string writes plain decimal with a minus sign when negative, which ReadInteger reads back
    // exactly.
    WriteString(section, key, std::to_string(value));
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return find(section, key) != nullptr;
}

const std::string* IniFile::find(std::string_view section, std::string_view key) const {
    const std::size_t s = m_sectionIndex.find(
        section, [this](std::size_t i) -> std::string_view { return m_sections[i].name; });
    if (s == std::string_view::npos)
        return nullptr;
    const Section& sec = m_sections[s];
    const std::size_t k = sec.keyIndex.find(
        key, [&sec](std::size_t i) -> std::string_view { return sec.keys[i].first; });
    if (k == std::string_view::npos)
        return nullptr;
    return &sec.keys[k].second;
}

IniFile::Section& IniFile::sectionFor(std::string_view section) {
    // The name being inserted is not in the list yet; it is compared only against listed ones.
    const std::size_t existing = m_sectionIndex.insert(
        section, m_sections.size(),
        [this](std::size_t i) -> std::string_view { return m_sections[i].name; });
    if (existing != std::string_view::npos)
        return m_sections[existing];
    // The index recorded m_sections.size() before this push, which is the new section's position.
    m_sections.push_back(Section{std::string(section), {}, {}});
    return m_sections.back();
}

std::size_t IniFile::addKey(Section& s, std::string_view key, std::string_view value) {
    const std::size_t existing = s.keyIndex.insert(
        key, s.keys.size(), [&s](std::size_t i) -> std::string_view { return s.keys[i].first; });
    // Same order as sectionFor: the position given to the index is the emplaced key's index.
    if (existing == std::string_view::npos)
        s.keys.emplace_back(std::string(key), std::string(value));
    return existing;
}

} // namespace brelo
