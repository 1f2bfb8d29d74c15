/*
 * Checks the scanner and validator from SourceTexts, then the shipped language data as a whole:
 * every literal given to Translate or TranslateQ under src has an entry in every language file,
 * all files carry the keys of German.lang.txt, each file is UTF-8 with CR LF lines and consistent
 * entries, LanguageCodes.csv names only shipped files, the copy beside the executables matches the
 * source tree, and the real Catalogue returns every shipped translation. Most tests reread the
 * files through shippedLanguageFiles, so they depend on the source tree found by sourceDir, and
 * the last two also on the build output under binDir.
 */
#include "LanguageFiles.h"
#include "SourceTexts.h"
#include "localisation/Catalogue.h"
#include "platform/linux/LanguageIds.h"
#include "support/TestEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using brelo::test::FindTranslatedLiterals;
using brelo::test::IsValidUtf8;
using brelo::test::LanguageFile;
using brelo::test::TranslatedLiteral;

namespace {

// The file whose keys are the list of every text the program shows.
constexpr const char* kReferenceFile = "German.lang.txt";
// Every file must hold this key; its value lists the translators.
constexpr const char* kTranslatorsKey = "INFO:Translated By";

// Drops the line numbers so the scanner cases compare only the texts.
std::vector<std::string> texts(const std::vector<TranslatedLiteral>& literals) {
    std::vector<std::string> result;
    for (const TranslatedLiteral& literal : literals)
        result.push_back(literal.text);
    return result;
}

// The pointer points into files and is valid only while that vector lives.
const LanguageFile* findFile(const std::vector<LanguageFile>& files, const std::string& name) {
    const auto it = std::find_if(files.begin(), files.end(),
                                 [&](const LanguageFile& f) { return f.fileName == name; });
    return it == files.end() ? nullptr : &*it;
}

// The entries every language has; the layout direction is there only where it is right to left.
std::set<std::string> keysOf(const LanguageFile& file) {
    std::set<std::string> keys;
    for (const auto& entry : file.entries)
        if (entry.key != brelo::kLayoutDirectionKey)
            keys.insert(entry.key);
    return keys;
}

// The cast keeps bytes of UTF-8 text, which are negative as char, inside the range std::isspace
// accepts.
bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// A call counts only when a literal follows the parenthesis directly; "&Translate" has no
// parenthesis and QString("x") starts with an identifier, so neither yields a text.
TEST(TranslationScanner, FindsTheLiteralsHandedToTranslate) {
    struct Case {
        const char* what;
        std::string source;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"plain call", R"(label->setText(TranslateQ("Ready"));)", {"Ready"}},
        {"qualified names, member call, blanks before the parenthesis",
         R"(brelo::Translate("A"); catalogue.Translate("B"); ::brelo::TranslateQ ( "C" );)",
         {"A", "B", "C"}},
        {"escaped quotes and backslashes",
         R"(TranslateQ("Please try using \"Software Encoding\"."); Translate("a\\b");)",
         {"Please try using \"Software Encoding\".", "a\\b"}},
        {"argument on the next line", "Translate(\n        \"Next line\")", {"Next line"}},
        {"adjacent literals are one text", R"(Translate("Half " "and half"))", {"Half and half"}},
        {"universal character name", R"(Translate("caf\u00e9"))", {"caf\xC3\xA9"}},
        {"calls without a literal and other names",
         R"(Translate(text); TranslateQ(QString("x")); MyTranslate("no"); TranslateAll("no");)"
         R"( Translated ("no"); auto p = &Translate;)",
         {}},
        {"comments, literals, character literals and digit separators",
         "// Translate(\"line comment\")\n"
         "/* TranslateQ(\"block\")\n still comment */\n"
         "auto s = \"Translate(\\\"inside a literal\\\")\";\n"
         "auto r = R\"x(Translate(\"raw\"))x\";\n"
         "char q = '\"'; int n = 1'000'000; char e = '\\'';\n"
         "Translate(\"after all that\");",
         {"after all that"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(FindTranslatedLiterals(c.source)), c.expected) << c.what;
}

TEST(TranslationScanner, ReportsTheLineOfEachCall) {
    const auto found = FindTranslatedLiterals("/* one\n two */\nTranslate(\"x\");\n\n"
                                              "auto r = R\"(\n)\";\nTranslateQ(\"y\");");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(found[1].line, 7);
}

// Each case pairs raw bytes with the expected verdict; the bytes are streamed on failure.
TEST(TranslationScanner, TellsWellFormedUtf8) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain ASCII", true},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         true},                             // Größe
        {"\xE6\x97\xA5\xE6\x9C\xAC", true}, // 日本
        {"\xF0\x9F\x8E\xA5", true},         // U+1F3A5
        {"Gr\xF6\xDF"
         "e",
         false},                     // Latin-1
        {"\x80", false},             // stray continuation byte
        {"abc\xC3", false},          // cut off
        {"\xE6\x97", false},         // cut off
        {"\xC0\xAF", false},         // overlong "/"
        {"\xE0\x80\xAF", false},     // overlong "/"
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xC3\x28", false},         // bad continuation
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
}

// Each call is checked on its own, not each distinct text, so a text used in several places is
// reported once per place, in the order of the sorted paths.
TEST(TranslationCoverage, EveryTranslatedSourceTextHasAnEntryInEveryLanguage) {
    const std::vector<LanguageFile> files = brelo::test::shippedLanguageFiles();
    ASSERT_FALSE(files.empty()) << "no language files in " << brelo::test::shippedLanguagesFolder();

    const fs::path root = brelo::test::sourceDir();
    std::vector<fs::path> sources;
    for (const auto& item : fs::recursive_directory_iterator(root / "src")) {
        const std::string ext = item.path().extension().string();
        if (item.is_regular_file() && (ext == ".cpp" || ext == ".h"))
            sources.push_back(item.path());
    }
    std::sort(sources.begin(), sources.end());

    std::ostringstream missing;
    std::size_t calls = 0;
    std::set<std::string> distinct;
    for (const fs::path& source : sources) {
        for (const TranslatedLiteral& literal :
             FindTranslatedLiterals(brelo::test::readFileBytes(source))) {
            ++calls;
            distinct.insert(literal.text);
            std::string lacking;
            for (const LanguageFile& file : files) {
                // Every file lacking the text is named in one report line.
                if (!file.hasKey(literal.text))
                    lacking += (lacking.empty() ? "" : ", ") + file.fileName;
            }
            if (!lacking.empty())
                missing << fs::relative(source, root).string() << ":" << literal.line << ": {"
                        << literal.text << "} missing in " << lacking << "\n";
        }
    }
    // files.front() is valid because the assertion above stopped the test on an empty list.
    std::cout << "[ info     ] " << calls << " Translate calls, " << distinct.size()
              << " distinct texts in " << sources.size() << " source files; "
              << files.front().entries.size() << " entries per language\n";
    EXPECT_TRUE(missing.str().empty()) << missing.str();
}

// German.lang.txt is the reference; the two set differences report what a file lacks and what it
// has in addition, so the reference itself always passes.
TEST(TranslationCoverage, AllLanguagesHaveTheSameEntries) {
    const std::vector<LanguageFile> files = brelo::test::shippedLanguageFiles();
    const LanguageFile* reference = findFile(files, kReferenceFile);
    ASSERT_NE(reference, nullptr);
    const std::set<std::string> expected = keysOf(*reference);
    for (const LanguageFile& file : files) {
        const std::set<std::string> actual = keysOf(file);
        std::vector<std::string> lacking, extra;
        std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                            std::back_inserter(lacking));
        std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_THAT(lacking, testing::IsEmpty()) << file.fileName << " lacks these entries";
        EXPECT_THAT(extra, testing::IsEmpty())
            << file.fileName << " has entries that " << kReferenceFile << " lacks";
    }
}

// Runs per file, with the file name added to every failure by SCOPED_TRACE.
TEST(TranslationCoverage, LanguageFilesAreWellFormed) {
    const std::vector<LanguageFile> files = brelo::test::shippedLanguageFiles();
    ASSERT_FALSE(files.empty());
    for (const LanguageFile& file : files) {
        SCOPED_TRACE(file.fileName);
        EXPECT_TRUE(IsValidUtf8(file.bytes)) << "not UTF-8";
        // CR LF after every line, the last one included; no lone CR or LF.
        for (std::size_t i = 0; i < file.bytes.size(); ++i) {
            const bool lf = file.bytes[i] == '\n';
            const bool cr = file.bytes[i] == '\r';
            // An LF must follow a CR and a CR must precede an LF; the loop stops at the first bad
            // byte so one broken file gives one failure, not one per line.
            if ((lf && (i == 0 || file.bytes[i - 1] != '\r')) ||
                (cr && (i + 1 >= file.bytes.size() || file.bytes[i + 1] != '\n'))) {
                ADD_FAILURE() << "line end other than CR LF at byte " << i;
                break;
            }
        }
        EXPECT_TRUE(file.bytes.ends_with("\r\n")) << "last line without CR LF";
        ASSERT_FALSE(file.lines.empty());
        // The first line must describe the file and not be an entry.
        EXPECT_FALSE(file.lines.front().empty() || file.lines.front().starts_with('{'))
            << "the first line should say what the file is";

        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            const std::string& line = file.lines[i];
            const std::size_t firstVisible = line.find_first_not_of(" \t");
            // An entry line must start with '{' in the first column; shippedLanguageFiles and the
            // lookup both ignore one that begins with blanks.
            if (firstVisible != std::string::npos && firstVisible > 0 && line[firstVisible] == '{')
                ADD_FAILURE() << "line " << i + 1 << " is indented and would never match";
            if (line.starts_with('{') && line.find('}') == std::string::npos)
                ADD_FAILURE() << "line " << i + 1 << " has no closing brace";
        }

        std::map<std::string, int> seen;
        for (const auto& entry : file.entries) {
            SCOPED_TRACE("line " + std::to_string(entry.line) + " {" + entry.key + "}");
            // emplace fails on a key already seen; the earlier line is the one a lookup returns,
            // as the LookupKey test shows.
            if (!seen.emplace(entry.key, entry.line).second)
                ADD_FAILURE() << "duplicate key; the entry on line " << seen[entry.key]
                              << " hides this one";
            EXPECT_FALSE(entry.translation.empty()) << "empty translation";
            // Skipping empty strings keeps front() and back() from being called on them.
            if (entry.translation.empty() || entry.key.empty())
                continue;
            // A blank after the brace becomes part of the shown text.
            EXPECT_EQ(isBlank(entry.translation.front()), isBlank(entry.key.front()))
                << "leading blank differs from the English text";
            // For example, a key ending in a blank needs a translation ending in a blank too.
            EXPECT_EQ(isBlank(entry.translation.back()), isBlank(entry.key.back()))
                << "trailing blank differs from the English text";
            // Menu items that open a window keep their ellipsis, labels keep their colon.
            if (entry.key.ends_with("...")) {
                EXPECT_TRUE(entry.translation.ends_with("...")) << entry.translation;
            } else if (entry.key.ends_with(":")) {
                EXPECT_TRUE(entry.translation.ends_with(":") ||
                            entry.translation.ends_with("\xEF\xBC\x9A")) // full-width colon
                    << entry.translation;
            }
        }
        const auto translators =
            std::find_if(file.entries.begin(), file.entries.end(),
                         [](const auto& e) { return e.key == kTranslatorsKey; });
        EXPECT_NE(translators, file.entries.end()) << "no {" << kTranslatorsKey << "} entry";
        // The toolkit's translations are found by this code: "de", "pt_BR".
        const auto code = std::find_if(file.entries.begin(), file.entries.end(), [](const auto& e) {
            return e.key == brelo::kLanguageCodeKey;
        });
        ASSERT_NE(code, file.entries.end()) << "no {" << brelo::kLanguageCodeKey << "} entry";
        // The regex must match the whole value: two or three lowercase letters, then optionally
        // '_' and two capitals, as in "pt_BR".
        EXPECT_THAT(code->translation, testing::MatchesRegex("[a-z]{2,3}(_[A-Z]{2})?"));
        // Left to right goes without saying; the entry has only the one value.
        for (const auto& entry : file.entries) {
            if (entry.key == brelo::kLayoutDirectionKey) {
                EXPECT_EQ(entry.translation, brelo::kRightToLeft) << "line " << entry.line;
            }
        }
    }
}

// The table maps identifiers to file names; its lines are checked one by one and then against the
// shipped files in both directions.
TEST(TranslationCoverage, LanguageCodesNameShippedFiles) {
    const fs::path folder = brelo::test::shippedLanguagesFolder();
    const std::string csv = brelo::test::readFileBytes(folder / "LanguageCodes.csv");
    ASSERT_FALSE(csv.empty());
    EXPECT_TRUE(std::all_of(csv.begin(), csv.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    })) << "the table is read with the system code page and must stay ASCII";
    EXPECT_TRUE(csv.ends_with("\r\n"));

    const std::vector<LanguageFile> files = brelo::test::shippedLanguageFiles();
    std::set<std::string> shipped;
    for (const LanguageFile& file : files)
        shipped.insert(file.fileName);
    // The language dialog lists English by itself; a file for it would appear twice.
    EXPECT_EQ(shipped.count("English.lang.txt"), 0u);

    std::map<std::string, int> idLines;
    std::set<std::string> reached;
    std::istringstream lines(csv);
    std::string line;
    int number = 0;
    // getline splits at LF and the CR is removed, so each line is read without its line end; a
    // line with no comma stops the test.
    while (std::getline(lines, line)) {
        ++number;
        if (line.ends_with('\r'))
            line.pop_back();
        SCOPED_TRACE("LanguageCodes.csv line " + std::to_string(number) + ": " + line);
        const std::size_t comma = line.find(',');
        ASSERT_NE(comma, std::string::npos);
        const std::string id = line.substr(0, comma);
        const std::string name = line.substr(comma + 1);
        EXPECT_TRUE(!id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) << "identifier must be a decimal number";
        // std::stoi is called only for one to five characters, so it never sees an empty
        // identifier.
        EXPECT_TRUE(id.empty() || id.size() > 5 || std::stoi(id) <= 0xFFFF)
            << "a language identifier has 16 bits";
        // languageFileForCode returns the first matching line, so a repeated identifier's later
        // line is never reached.
        if (!idLines.emplace(id, number).second)
            ADD_FAILURE() << "identifier already mapped on line " << idLines[id]
                          << "; this line is never used";
        // The name must match a shipped file exactly, case included.
        EXPECT_EQ(shipped.count(name), 1u) << "no such language file (names are exact)";
        reached.insert(name);
    }
    // Every shipped file must be reached by some identifier, or only the dialog could choose it.
    for (const std::string& name : shipped)
        EXPECT_EQ(reached.count(name), 1u) << name << " is never chosen automatically";
}

// Every item in the source folder, the CSV included, must exist beside the executables with the
// same bytes, because the program reads the copy.
TEST(TranslationCoverage, LanguagesAreCopiedBesideTheExecutables) {
    const fs::path copied = brelo::test::binDir() / "Languages";
    ASSERT_TRUE(fs::is_directory(copied)) << copied;
    for (const auto& item : fs::directory_iterator(brelo::test::shippedLanguagesFolder())) {
        const fs::path copy = copied / item.path().filename();
        ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
        EXPECT_TRUE(brelo::test::readFileBytes(copy) == brelo::test::readFileBytes(item.path()))
            << copy << " differs from the source tree; rebuild target brelo_languages";
    }
}

// The shipped files as the program reads them: every entry comes back through the real
// catalogue, and the identifiers of the table choose the files.
TEST(TranslationCoverage, TheCatalogueReturnsEveryShippedTranslation) {
    // Only these files are expected to report a right-to-left layout.
    const std::set<std::string> rightToLeft = {"Arabic.lang.txt", "Hebrew.lang.txt",
                                               "Persian.lang.txt"};
    for (const LanguageFile& file : brelo::test::shippedLanguageFiles()) {
        SCOPED_TRACE(file.fileName);
        brelo::Catalogue catalogue;
        // The file is named directly and the identifier is 0, so the choice rests on the name; an
        // empty path means the file was not loaded.
        catalogue.LoadLanguage(file.fileName, brelo::test::binDir(), 0);
        ASSERT_FALSE(catalogue.LanguageFilePath().empty());
        for (const auto& entry : file.entries)
            EXPECT_EQ(catalogue.Translate(entry.key), entry.translation) << "{" << entry.key << "}";
        EXPECT_EQ(catalogue.RightToLeft(), rightToLeft.count(file.fileName) == 1);
        EXPECT_EQ(catalogue.LanguageCode(), catalogue.Translate(brelo::kLanguageCodeKey));
    }
    brelo::Catalogue english;
    // With no file name, the identifier 1033 loads no translation, so there is no language code.
    english.LoadLanguage("", brelo::test::binDir(), 1033);
    EXPECT_EQ(english.LanguageCode(), "");
    // With an empty file name the identifier chooses the file through the table; the expected name
    // is the file name without ".lang.txt", and "" means no translation was loaded.
    const std::vector<std::pair<int, std::string>> automatic = {
        {2055, "German"},
        {3084, "French"},
        {11274, "Spanish"},
        {1055, "Turkish"},
        {1046, "PortugueseBrazil"},
        {2070, "PortuguesePortugal"},
        {2052, "ChineseSimplified"},
        {1028, "ChineseTraditional"},
        {3076, "ChineseTraditional"},
        {2067, "Dutch"},
        {2077, "Swedish"},
        {2068, "Norwegian"},
        {2072, "Romanian"},
        {2051, "Catalan"},
        {1025, "Arabic"},
        {14337, "Arabic"},
        {1037, "Hebrew"},
        {1065, "Persian"},
        {1081, "Hindi"},
        {brelo::kAbkhazianLanguageId, "Abkhazian"},
        {1033, ""},
        {2057, ""},
        {1050, ""}, // Croatian, not translated
    };
    for (const auto& [id, language] : automatic) {
        brelo::Catalogue catalogue;
        catalogue.LoadLanguage("", brelo::test::binDir(), id);
        EXPECT_EQ(catalogue.CurrentLanguageName(), language) << id;
    }
}
