#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace brelo::test {

// One "{English}Translation" line of a language file.
struct LanguageEntry {
    std::string key;
    std::string translation;
    int line = 0;
};

// A shipped language file as bytes and as parsed entries.
struct LanguageFile {
    std::string fileName; // e.g. "German.lang.txt"
    std::string bytes;
    std::vector<std::string> lines; // split at CR LF, byte-order mark removed
    std::vector<LanguageEntry> entries;

    bool hasKey(const std::string& key) const;
};

std::filesystem::path shippedLanguagesFolder(); // resources/Languages in the source tree
std::string readFileBytes(const std::filesystem::path& file);
std::vector<LanguageFile> shippedLanguageFiles(); // sorted by file name

// "LanguageCodes.csv" read as the catalogue reads it: the first line whose identifier equals
// code wins; empty when there is none.
std::string languageFileForCode(const std::string& csvBytes, int code);

} // namespace brelo::test
