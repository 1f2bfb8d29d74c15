/*
 * Loads the program's translations with the standard library alone. LoadLanguage resets the
 * catalogue, lists the "*lang.txt" files of the Languages folder beside the executable, and picks
 * the stored file or, when that is blank, the one LanguageCodes.csv maps the user's language
 * number to. It keeps that file's lines, and any failure leaves every text untranslated.
 * Translate, RightToLeft and LanguageCode then search those lines for "{key}" entries, and each
 * treats an empty file path as nothing loaded.
 */
#include "localisation/Catalogue.h"

#include "store/FileBytes.h"
#include "store/TextEncoding.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace brelo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view LanguageFileSuffix = ".lang.txt";

// Every byte up to the space is blank, control characters too. The cast keeps UTF-8 bytes, which
// are negative as plain char, from counting as blank.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Names equal apart from case are ordered by their bytes, which keeps the order strict and the
// same on every run. So "de.lang.txt" comes before "English.lang.txt" ("d" < "e"), and
// "A.lang.txt" comes before "a.lang.txt".
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    const std::string la = lowerAscii(a);
    const std::string lb = lowerAscii(b);
    return la != lb ? la < lb : a < b;
}

std::string utf8Name(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

fs::path pathFromUtf8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

// A stored name may only name a file of the Languages folder: a folder part, a drive or "."
// and ".." would reach files anywhere on the machine.
bool isPlainFileName(std::string_view name) {
    // The explicit length of 4 keeps the NUL byte in the set; built from the literal alone, the
    // view would end before it.
    constexpr std::string_view PathCharacters("/\\:\0", 4);
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(PathCharacters) == std::string_view::npos;
}

// Only plain files are read: a pipe or a device under a language name must not block start-up.
bool readRegularFile(const fs::path& file, std::string& bytes) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && ReadWholeFile(file, bytes);
}

} // namespace

std::vector<std::string> SplitTextLines(std::string_view bytes) {
    if (bytes.substr(0, Utf8Mark.size()) == Utf8Mark)
        bytes.remove_prefix(Utf8Mark.size());
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(pos));
            break;
        }
        lines.emplace_back(bytes.substr(pos, end - pos));
        // Steps past the ending byte, and a CR directly followed by LF counts as one line end. So
        // "a\r\nb\rc\n" gives "a", "b" and "c", while "a\n\nb" keeps the empty middle line.
        pos = end + 1;
        if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n')
            ++pos;
    }
    return lines;
}

std::string LookupTranslation(const std::vector<std::string>& lines, std::string_view text) {
    std::string key;
    // Example: text "Copy" makes the key "{Copy}". A line "{Copy}Kopieren" then gives "Kopieren",
    // and a line "{Copy}" alone gives "Copy" back.
    key.reserve(text.size() + 2);
    key += '{';
    key += text;
    key += '}';
    for (const std::string& line : lines) {
        if (line.size() < key.size() || line.compare(0, key.size(), key) != 0)
            continue;
        // The key holds a "}", so there is one; a source text with its own "}" cuts there.
        std::string rest = line.substr(line.find('}') + 1);
        return rest.empty() ? std::string(text) : rest;
    }
    return std::string(text);
}

std::string LanguageFileForCode(const std::vector<std::string>& csvLines, const std::string& code) {
    for (const std::string& line : csvLines) {
        // Only the first comma splits, so "7, German.lang.txt" maps "7" to "German.lang.txt"; a
        // line without a comma is skipped.
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        const std::string_view view = line;
        if (trim(view.substr(0, comma)) == code)
            return std::string(trim(view.substr(comma + 1)));
    }
    return {};
}

std::string DecodeByteOrderMarkedText(std::string_view bytes) {
    if (bytes.substr(0, Utf8Mark.size()) == Utf8Mark)
        return std::string(bytes.substr(Utf8Mark.size()));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return Utf16ToUtf8(bytes.substr(2), true);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return Utf16ToUtf8(bytes.substr(2), false);
    return std::string(bytes);
}

void FindLanguageFiles(const fs::path& folder, std::vector<std::string>& names) {
    const std::size_t first = names.size();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be opened, or an error while stepping, ends the listing with what was
    // found so far and reports nothing.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name;
        try {
            name = utf8Name(it->path().filename());
        } catch (...) {
            continue; // a name this platform cannot express in UTF-8
        }
        // The pattern has no leading dot, so "Xlang.txt" is listed too; such a name holds no
        // ".lang.txt" and later gives an empty language name.
        constexpr std::string_view Pattern = "lang.txt";
        if (name.size() < Pattern.size() ||
            lowerAscii(std::string_view(name).substr(name.size() - Pattern.size())) != Pattern)
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin() + static_cast<std::ptrdiff_t>(first), names.end(), lessIgnoringCase);
}

// Starts from an empty catalogue, so nothing of an earlier call survives. The folder path, once
// set, and the file list stay filled even when no file loads.
void Catalogue::LoadLanguage(const std::string& languageFile, const fs::path& executableFolder,
                             int userLanguageId) {
    *this = Catalogue{};
    try {
        m_languagesFolder = executableFolder / "Languages";
        std::error_code ec;
        if (!fs::is_directory(m_languagesFolder, ec))
            return;
        FindLanguageFiles(m_languagesFolder, m_languageFileNames);

        std::string chosen = languageFile;
        const fs::path codesFile = m_languagesFolder / "LanguageCodes.csv";
        // The codes file is consulted only when the stored name is blank; a stored name whose file
        // is gone is not replaced by the user's language.
        if (trim(chosen).empty() && fs::is_regular_file(codesFile, ec)) {
            chosen.clear();
            std::string bytes;
            if (!readRegularFile(codesFile, bytes))
                bytes.clear();
            // The match ignores ASCII case, but chosen takes the name as listed, so a CSV entry
            // "german.lang.txt" loads "German.lang.txt".
            const std::string candidate = lowerAscii(LanguageFileForCode(
                SplitTextLines(DecodeByteOrderMarkedText(bytes)), std::to_string(userLanguageId)));
            for (const std::string& name : m_languageFileNames) {
                if (lowerAscii(name) == candidate) {
                    chosen = name;
                    break;
                }
            }
        }

        const fs::path path = m_languagesFolder / pathFromUtf8(chosen);
        std::string bytes;
        // An empty chosen, left by a codes file without the user's number or without a matching
        // file, fails the plain-name test, and nothing loads.
        if (!isPlainFileName(chosen) || !readRegularFile(path, bytes))
            return;
        // The name is cut at the first, case-sensitive ".lang.txt": "German.lang.txt" gives
        // "German", while "German.LANG.TXT" loads but gives an empty name.
        const std::size_t suffix = chosen.find(LanguageFileSuffix);
        m_currentLanguageName =
            suffix == std::string::npos ? std::string() : chosen.substr(0, suffix);
        m_translationLines = SplitTextLines(bytes);
        m_languageFilePath = utf8Name(path);
    } catch (...) {
        // Half a catalogue is no catalogue: the path is the sign that lines are loaded.
        m_languageFilePath.clear();
        m_currentLanguageName.clear();
        m_translationLines.clear();
    }
}

std::string Catalogue::Translate(std::string_view text) const {
    if (m_languageFilePath.empty())
        return std::string(text);
    return LookupTranslation(m_translationLines, text);
}

bool Catalogue::RightToLeft() const {
    // The value must equal "RightToLeft" exactly; a missing entry returns the key itself and so
    // counts as left to right.
    return !m_languageFilePath.empty() &&
           LookupTranslation(m_translationLines, kLayoutDirectionKey) == kRightToLeft;
}

std::string Catalogue::LanguageCode() const {
    if (m_languageFilePath.empty())
        return {};
    std::string code = LookupTranslation(m_translationLines, kLanguageCodeKey);
    // LookupTranslation answers with the key when no line has it or the line's rest is empty; that
    // answer becomes an empty code.
    return code == kLanguageCodeKey ? std::string() : code;
}

Catalogue& Catalogue::global() {
    static Catalogue catalogue;
    return catalogue;
}

std::string Translate(std::string_view text) {
    return Catalogue::global().Translate(text);
}

} // namespace brelo
