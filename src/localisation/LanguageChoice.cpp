/*
 * Holds the language dialog's rules as pure string functions. File names become list entries, a
 * file's first line becomes its shown title, and a "{key}" line gives the translators, which are
 * split into lines. An entry finds its flag image through a fixed table. Nothing here reads files:
 * the form passes in names and lines.
 */
#include "localisation/LanguageChoice.h"

#include <algorithm>
#include <array>
#include <utility>

namespace brelo {

namespace {

constexpr std::string_view LanguageSuffix = ".lang.txt";

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmedBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The size must equal the number of entries: more would not compile, and fewer would leave empty
// pairs that an empty entry would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> Flags{{
    {"English", "english"},
    {"German", "de"},
    {"French", "fr"},
    {"Turkish", "tr"},
    {"Albanian", "al"},
    {"Arabic", "sa"},
    {"Bulgarian", "bg"},
    {"ChineseSimplified", "cn"},
    {"ChineseTraditional", "tw"},
    {"Czech", "cz"},
    {"Dutch", "nl"},
    {"Finnish", "fi"},
    {"Greek", "gr"},
    {"Hebrew", "il"},
    {"Hungarian", "hu"},
    {"Italian", "it"},
    {"Japanese", "jp"},
    {"Korean", "kr"},
    {"Persian", "ir"},
    {"Polish", "pl"},
    {"PortugueseBrazil", "br"},
    {"PortuguesePortugal", "pt"},
    {"Romanian", "ro"},
    {"Russian", "ru"},
    {"Slovenian", "si"},
    {"Spanish", "es"},
    {"Swedish", "se"},
    {"Ukrainian", "ua"},
    {"Vietnamese", "vi"},
    {"Slovak", "sk"},
    {"Abkhazian", "ab"},
    {"Norwegian", "no"},
    {"Catalan", "ca"},
    {"Hindi", "in"},
}};

} // namespace

std::string LanguageNameOfFile(std::string_view fileName) {
    // Example: "German.lang.txt" gives "German", and "a.lang.txt.lang.txt" gives "a".
    const auto at = fileName.find(LanguageSuffix);
    return at == std::string_view::npos ? std::string() : std::string(fileName.substr(0, at));
}

std::vector<std::string> LanguageEntries(const std::vector<std::string>& fileNames) {
    std::vector<std::string> entries{"English"};
    for (const std::string& name : fileNames)
        entries.push_back(LanguageNameOfFile(name));
    // The stable sort keeps entries that differ only in case in their input order. So the built-in
    // "English" stays ahead of one made from "English.lang.txt", and the empty names of files
    // without the suffix come first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) {
                         return std::lexicographical_compare(
                             a.begin(), a.end(), b.begin(), b.end(),
                             [](char x, char y) { return lowerAscii(x) < lowerAscii(y); });
                     });
    return entries;
}

std::string LookupKey(std::string_view key, const std::vector<std::string>& lines) {
    const std::string prefix = "{" + std::string(key) + "}";
    for (const std::string& line : lines)
        if (line.starts_with(prefix))
            return line.substr(line.find('}') + 1);
    return std::string(key);
}

std::vector<std::string> TranslatorLines(std::string_view names) {
    std::vector<std::string> lines;
    if (names.empty())
        return lines;
    while (true) {
        const auto comma = names.find(',');
        // With no comma, the whole rest is taken: " A , B" gives "A" and "B", and "A,," gives "A"
        // and two empty lines.
        lines.emplace_back(trimmedBlanks(names.substr(0, comma)));
        if (comma == std::string_view::npos)
            return lines;
        names.remove_prefix(comma + 1);
    }
}

std::string LanguageTitle(std::string_view firstLine) {
    if (firstLine.starts_with("\xEF\xBB\xBF"))
        firstLine.remove_prefix(3);
    const auto dash = firstLine.find(" - ");
    if (dash == std::string_view::npos)
        return {};
    std::string_view title = firstLine.substr(dash + 3);
    // Example: "X - Français (French).\r\n" keeps "Français (French).\r\n" after the dash and
    // finds no ". ". The loop below then strips the line end and the dot, leaving "Français
    // (French)".
    title = title.substr(0, title.find(". "));
    while (!title.empty() && (title.back() == '\r' || title.back() == '\n' || title.back() == '.'))
        title.remove_suffix(1);
    return std::string(trimmedBlanks(title));
}

std::string FlagImageName(std::string_view entry) {
    for (const auto& [language, image] : Flags)
        if (language == entry)
            return std::string(image);
    return "xx";
}

} // namespace brelo
