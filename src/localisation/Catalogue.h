#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brelo {

// The loaded translation catalogue. One instance lives for the whole process (Catalogue::global);
// tests make their own.
class Catalogue {
public:
    // Chooses and loads the language: languageFile (the stored "LanguageFile"), or when that is
    // blank the file that "LanguageCodes.csv" maps userLanguageId to. Never throws.
    void LoadLanguage(const std::string& languageFile, const std::filesystem::path& executableFolder,
                      int userLanguageId);

    // The translation of text, or text itself.
    std::string Translate(std::string_view text) const;

    const std::filesystem::path& LanguagesFolder() const { return m_languagesFolder; }
    const std::vector<std::string>& LanguageFileNames() const { return m_languageFileNames; }
    const std::string& LanguageFilePath() const { return m_languageFilePath; }
    const std::string& CurrentLanguageName() const { return m_currentLanguageName; }
    const std::vector<std::string>& TranslationLines() const { return m_translationLines; }

    static Catalogue& global();

private:
    std::filesystem::path m_languagesFolder;
    std::vector<std::string> m_languageFileNames;
    std::string m_languageFilePath;
    std::string m_currentLanguageName;
    std::vector<std::string> m_translationLines;
};

// Appends the names of the entries in folder matching "*lang.txt" (files only) to names.
void FindLanguageFiles(const std::filesystem::path& folder, std::vector<std::string>& names);

// Pure rules, exposed for tests and fuzzing.
std::vector<std::string> SplitTextLines(std::string_view bytes); // CR LF, LF or CR; BOM dropped
std::string LookupTranslation(const std::vector<std::string>& lines, std::string_view text);
std::string LanguageFileForCode(const std::vector<std::string>& csvLines, const std::string& code);

// Translate through the global catalogue.
std::string Translate(std::string_view text);

} // namespace brelo
