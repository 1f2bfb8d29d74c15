#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brelo {

// A language written from right to left says so in its file with the line
// "{INFO:Layout Direction}RightToLeft", and the windows are then laid out mirrored. The entry is
// not a shown text; files of left-to-right languages leave it out.
inline constexpr std::string_view kLayoutDirectionKey = "INFO:Layout Direction";
inline constexpr std::string_view kRightToLeft = "RightToLeft";
// Every language file names its language for the toolkit's own texts (the menus of text fields,
// the buttons of standard dialogs) with a line such as "{INFO:Language Code}pt_BR": a language
// code with the country where the toolkit's translations tell them apart. Not a shown text.
inline constexpr std::string_view kLanguageCodeKey = "INFO:Language Code";

// The loaded translation catalogue. One instance lives for the whole process (Catalogue::global);
// tests make their own. Standard library only, so the rules can be fuzzed without Qt.
class Catalogue {
public:
    // Chooses and loads the language: languageFile (the stored "LanguageFile"), or when that is
    // blank the file that "LanguageCodes.csv" maps userLanguageId to. Forgets whatever an earlier
    // call loaded. Never throws for bad files; without a usable file every text stays English.
    // languageFile must be a plain file name: one with a folder part, a drive, "." or ".." names
    // no language and loads nothing.
    void LoadLanguage(const std::string& languageFile,
                      const std::filesystem::path& executableFolder, int userLanguageId);

    // The translation of text, or text itself.
    std::string Translate(std::string_view text) const;
    // Whether the loaded language is written right to left (kLayoutDirectionKey).
    bool RightToLeft() const;
    // The loaded language's code (kLanguageCodeKey); empty when nothing is loaded or the file
    // names none.
    std::string LanguageCode() const;

    const std::filesystem::path& LanguagesFolder() const { return m_languagesFolder; }
    // File names as the file system writes them (UTF-8 on every platform).
    const std::vector<std::string>& LanguageFileNames() const { return m_languageFileNames; }
    // Empty when nothing is loaded; otherwise the full path, UTF-8.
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

// Appends the names of the entries in folder matching "*lang.txt" (files only, hidden ones
// included) to names. The pattern ignores ASCII case, as the Windows file system does, and the
// names are appended in ASCII-case-insensitive order, the order NTFS lists them in, so that
// every platform lists (and picks) alike.
void FindLanguageFiles(const std::filesystem::path& folder, std::vector<std::string>& names);

// Pure rules, exposed for tests and fuzzing. All take time linear in their input.
// Lines ended by CR LF, LF or CR; a leading UTF-8 byte-order mark is dropped; no empty line
// after a final line end. Bytes are kept as they are, valid UTF-8 or not.
std::vector<std::string> SplitTextLines(std::string_view bytes);
// The text after the first "}" of the first line that begins with "{" + text + "}"; text itself
// when no line does or the rest is empty.
std::string LookupTranslation(const std::vector<std::string>& lines, std::string_view text);
// The trimmed text after the first "," of the first line whose trimmed text before that ","
// equals code; empty when no line does.
std::string LanguageFileForCode(const std::vector<std::string>& csvLines, const std::string& code);
// Text as a Windows text reader takes it: a UTF-8 byte-order mark is dropped, a UTF-16 one (little
// or big end first) converts the rest to UTF-8; without a mark the bytes are kept as they are.
std::string DecodeByteOrderMarkedText(std::string_view bytes);

// Translate through the global catalogue.
std::string Translate(std::string_view text);

} // namespace brelo
