/*
 * Tests the localisation catalogue in two layers: the pure parsing rules on lines and bytes, then
 * loading a language from a temporary executable folder. The CatalogueLoading fixture builds a
 * Languages folder whose files differ in case, suffix and kind, plus a LanguageCodes.csv mapping
 * language identifiers to file names. Each loading test calls LoadLanguage with a stored file
 * name, the executable folder and a user language identifier, then checks the chosen path, name
 * and translations. Most tests run a table of cases under SCOPED_TRACE, so a failure names its
 * row. Several tests rewrite fixture files before loading, so their expectations rest on what
 * SetUp wrote first.
 */
#include "localisation/Catalogue.h"
#include "support/BadInputs.h"
#include "support/TestEnv.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace brelo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Lines = std::vector<std::string>;

// Binary mode keeps CR, LF and NUL bytes exactly as given; the temporary stream is destroyed at
// the end of the statement, which flushes and closes the file before any load reads it.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(CatalogueRules, LookupTranslationTakesTheFirstLineThatBeginsWithTheKey) {
    // Decoys come before the real entry: a match needs the exact key in braces at the very start
    // of the line. So "{output:}" and " {Output:}" are passed over, "{Output:} Ausgabe:" is the
    // first hit for "Output:", and "second entry" is never reached.
    const Lines lines = {
        "; a comment line",  "{output:}lower-case key", " {Output:}after a blank",
        "{Output}cut short", "{Output:} Ausgabe:",      "{Output:}second entry",
        "{Browse...}",       "{Brace}in}side}rest",     "{}empty source",
        "{Yes}Ja",
    };
    // Each row gives the text to look up and the expected result. For example, "Output" cannot
    // match "{Output:}…" because the closing brace must follow the key directly, so it finds
    // "{Output}cut short".
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"keys with other capitals and a leading blank never match; the rest is kept untrimmed",
         "Output:", " Ausgabe:"},
        {"a key that is a prefix of another text matches only with its brace", "Output",
         "cut short"},
        {"a key alone gives the source text", "Browse...", "Browse..."},
        {"a source text with a brace is cut at the first brace", "Brace}in", "in}side}rest"},
        {"the empty text looks for {}", "", "empty source"},
        {"a text without an entry comes back", "Cancel", "Cancel"},
        {"case matters in the text too", "yes", "yes"},
        {"a plain entry", "Yes", "Ja"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LookupTranslation(lines, c.text), c.expected);
    }
    // With no lines at all, the lookup gives back the text itself.
    EXPECT_EQ(LookupTranslation({}, "Output:"), "Output:");
}

TEST(CatalogueRules, SplitTextLinesAcceptsEveryLineEnd) {
    // Traced for the mixed row "a\r\r\nb\n\rc": "a" ends at CR, CR LF then closes an empty line,
    // "b" ends at LF, the lone CR closes another empty line, and "c" runs to the end.
    const struct {
        const char* name;
        std::string bytes;
        Lines expected;
    } cases[] = {
        {"empty", "", {}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed, with empty lines", "a\r\r\nb\n\rc", {"a", "", "b", "", "c"}},
        {"no final line end", "a\r\nb", {"a", "b"}},
        {"a byte-order mark is dropped", "\xEF\xBB\xBF{a}b\r\n", {"{a}b"}},
        {"only the first byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}},
        {"other bytes are kept", std::string("\0\xFF\r\n", 4), {std::string("\0\xFF", 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitTextLines(c.bytes), c.expected);
    }
}

TEST(CatalogueRules, LanguageFileForCodeSplitsAtTheFirstComma) {
    // The header row is not skipped, so "identifier" maps to "file". The bare "1031" row has no
    // comma and is passed over. Blanks and tabs around both fields are trimmed, and the first row
    // with a comma for 1031 wins over "Second". Only the first comma splits, so "Odd,Name"
    // survives whole. Codes compare as text, so "1036" does not find "01036", and "3082," gives an
    // empty name.
    const Lines csv = {
        "identifier,file",
        "1031",
        " 1031 ,\tGerman.lang.txt  ",
        "1031,Second.lang.txt",
        "2055,Odd,Name.lang.txt",
        "01036,French.lang.txt",
        "3082,",
    };
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"1031", "German.lang.txt"},
        {"2055", "Odd,Name.lang.txt"},
        {"1036", ""},
        {"01036", "French.lang.txt"},
        {"3082", ""},
        {"", ""},
        {"identifier", "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(LanguageFileForCode(csv, c.code), c.expected);
    }
}

TEST(CatalogueRules, DecodeByteOrderMarkedTextHonoursTheMark) {
    using namespace std::string_literals;
    EXPECT_EQ(DecodeByteOrderMarkedText("\xEF\xBB\xBF"
                                        "1031,a"),
              "1031,a");
    // FF FE means low byte first: "1\0" becomes '1', and the unit 0x00E4 is written as the two
    // UTF-8 bytes C3 A4; CR LF pass through.
    EXPECT_EQ(DecodeByteOrderMarkedText("\xFF\xFE"
                                        "1\0,\0\xE4\0\r\0\n\0"s),
              "1,\xC3\xA4\r\n");
    // FE FF means high byte first; the pair D83D DE00 combines into one code point, U+1F600,
    // written as four UTF-8 bytes.
    EXPECT_EQ(DecodeByteOrderMarkedText("\xFE\xFF\0"
                                        "1\0,\xD8\x3D\xDE\x00"s),
              "1,\xF0\x9F\x98\x80");
    // Each undecodable piece becomes U+FFFD (EF BF BD), and decoding continues with the "A"
    // between them.
    EXPECT_EQ(DecodeByteOrderMarkedText("\xFF\xFE\x00\xD8"
                                        "A\0\x41"s),
              "\xEF\xBF\xBD"
              "A\xEF\xBF\xBD"); // lone surrogate, half a unit
    // A mark counts only at the very start; later, the same bytes are ordinary text and come back
    // unchanged.
    EXPECT_EQ(DecodeByteOrderMarkedText("1031,\xFE\xFF"), "1031,\xFE\xFF");
}

// An executable folder with a Languages folder of its own.
class CatalogueLoading : public ::testing::Test {
protected:
    // The files cover a BOM-marked exact name, a lower-case name, an upper-case suffix, a name
    // ending in "lang.txt" without the dot, a plain .txt file, a hidden file and a folder carrying
    // the suffix. The CSV maps 1031, 1036 (padded with blanks) and 1043 to present files, 1049 to
    // an absent file and 1050 to the folder.
    void SetUp() override {
        fs::create_directory(languages());
        writeBytes(languages() / "German.lang.txt",
                   "\xEF\xBB\xBF{INFO:Translated By}A, B\r\n{Output:}Ausgabe:\r\n");
        writeBytes(languages() / "french.lang.txt", "{Output:}Sortie :\n");
        writeBytes(languages() / "Dutch.LANG.TXT", "{Output:}Uitvoer:\r");
        writeBytes(languages() / "Klingonlang.txt", "{Output:}ngaQ:\r\n");
        writeBytes(languages() / "notes.txt", "{Output:}not a language\r\n");
        writeBytes(languages() / ".Hidden.lang.txt", "{Output:}hidden\r\n");
        fs::create_directory(languages() / "Folder.lang.txt");
        writeBytes(languages() / "LanguageCodes.csv", "1031,German.lang.txt\r\n"
                                                      "1036 , French.lang.txt\r\n"
                                                      "1043,Dutch.lang.txt\r\n"
                                                      "1049,Russian.lang.txt\r\n"
                                                      "1050,Folder.lang.txt\r\n");
    }
    fs::path languages() const { return m_exe / "Languages"; }

    TempDir m_exe;
};

TEST_F(CatalogueLoading, ListsLanguageFilesLikeTheWindowsPattern) {
    Lines names = {"kept"};
    FindLanguageFiles(languages(), names);
    // Found names are appended after the existing "kept", not put in its place. They are sorted
    // without regard to case, so "french" falls between "Dutch" and "German". The hidden file and
    // Klingonlang.txt match, while notes.txt, the CSV and the folder do not.
    EXPECT_EQ(names, (Lines{"kept", ".Hidden.lang.txt", "Dutch.LANG.TXT", "french.lang.txt",
                            "German.lang.txt", "Klingonlang.txt"}));
    Lines none;
    // A missing folder adds nothing and is not an error.
    FindLanguageFiles(m_exe / "missing", none);
    EXPECT_EQ(none, Lines{});
}

TEST_F(CatalogueLoading, ChoosesTheLanguageByTheRules) {
    // Stored names must match exactly ("german.lang.txt" finds nothing), while the automatic
    // choice through the CSV ignores case ("French.lang.txt" finds french.lang.txt). A blank
    // stored name counts as empty. CurrentLanguageName strips only an exact lower-case
    // ".lang.txt", so Dutch.LANG.TXT and Klingonlang.txt load but give an empty name.
    const struct {
        const char* name;
        std::string languageFile;
        int userLanguage;
        std::optional<std::string> loaded; // file name, or nullopt for English
        std::string currentName;
        std::string outputText;
    } cases[] = {
        {"the stored file", "German.lang.txt", 1036, "German.lang.txt", "German", "Ausgabe:"},
        {"automatic, the file name differs in case", "", 1036, "french.lang.txt", "french",
         "Sortie :"},
        {"automatic for a blank stored name", " \t", 1031, "German.lang.txt", "German", "Ausgabe:"},
        {"automatic, the file ends in capitals", "", 1043, "Dutch.LANG.TXT", "", "Uitvoer:"},
        {"automatic, an unknown identifier", "", 1041, std::nullopt, "", "Output:"},
        {"automatic, a mapped file that is missing", "", 1049, std::nullopt, "", "Output:"},
        {"automatic, a mapped name that is a folder", "", 1050, std::nullopt, "", "Output:"},
        {"the English name skips the automatic choice", "English.lang.txt", 1031, std::nullopt, "",
         "Output:"},
        {"a stored file that is gone", "Swedish.lang.txt", 1031, std::nullopt, "", "Output:"},
        {"a stored name is taken as written", "german.lang.txt", 1031, std::nullopt, "", "Output:"},
        {"a file merely ending in lang.txt", "Klingonlang.txt", 0, "Klingonlang.txt", "", "ngaQ:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue catalogue;
        catalogue.LoadLanguage(c.languageFile, m_exe.path(), c.userLanguage);
        EXPECT_EQ(catalogue.LanguagesFolder(), languages());
        // In every row the list holds the same five matching files, whatever was loaded.
        EXPECT_EQ(catalogue.LanguageFileNames().size(), 5u);
        if (c.loaded) {
            EXPECT_EQ(catalogue.LanguageFilePath(), (languages() / *c.loaded).string());
            EXPECT_FALSE(catalogue.TranslationLines().empty());
        } else {
            EXPECT_EQ(catalogue.LanguageFilePath(), "");
        }
        EXPECT_EQ(catalogue.CurrentLanguageName(), c.currentName);
        EXPECT_EQ(catalogue.Translate("Output:"), c.outputText);
        EXPECT_EQ(catalogue.Translate("Untranslated"), "Untranslated");
    }
}

TEST_F(CatalogueLoading, AStoredNameReachesNoFileOutsideTheLanguagesFolder) {
    writeBytes(m_exe / "Outside.lang.txt", "{Output:}outside\r\n");
    fs::create_directory(languages() / "sub");
    writeBytes(languages() / "sub" / "Inner.lang.txt", "{Output:}inner\r\n");
    // Every name here carries a separator, a parent step, an absolute or drive prefix, or an
    // embedded NUL. That includes "./German.lang.txt", which would reach an existing file. None
    // loads, and the rejection also skips the automatic choice that 1031 would otherwise make.
    const std::string stored[] = {
        "../Outside.lang.txt",
        "sub/Inner.lang.txt",
        "sub/../../Outside.lang.txt",
        (m_exe / "Outside.lang.txt").string(),
        "./German.lang.txt",
        "..\\Outside.lang.txt",
        "C:German.lang.txt",
        std::string("German.lang.txt\0/../../Outside.lang.txt", 39),
        "..",
    };
    for (const std::string& name : stored) {
        SCOPED_TRACE(name);
        Catalogue catalogue;
        catalogue.LoadLanguage(name, m_exe.path(), 1031);
        EXPECT_EQ(catalogue.LanguageFilePath(), "");
        EXPECT_EQ(catalogue.CurrentLanguageName(), "");
        EXPECT_EQ(catalogue.Translate("Output:"), "Output:");
    }
}

// The ASCII text as UTF-16 with a byte-order mark, low or high byte first.
std::string utf16WithMark(const std::string& ascii, bool lowByteFirst) {
    // FF FE marks low byte first, FE FF high byte first.
    std::string out = lowByteFirst ? "\xFF\xFE" : "\xFE\xFF";
    // Each ASCII character becomes two bytes with a zero high byte, e.g. '1' gives "1\0" low first
    // or "\0" then "1" high first.
    for (char c : ascii) {
        out += lowByteFirst ? c : '\0';
        out += lowByteFirst ? '\0' : c;
    }
    return out;
}

TEST_F(CatalogueLoading, LanguageCodesMayCarryAByteOrderMark) {
    const struct {
        const char* name;
        std::string csv;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF"
                  "1031,German.lang.txt\r\n"},
        {"UTF-16, low byte first", utf16WithMark("1031,German.lang.txt", true)},
        {"UTF-16, high byte first", utf16WithMark("1031,German.lang.txt", false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The CSV is overwritten for each case; every encoding must decode to the same single row.
        writeBytes(languages() / "LanguageCodes.csv", c.csv);
        Catalogue catalogue;
        catalogue.LoadLanguage("", m_exe.path(), 1031);
        EXPECT_EQ(catalogue.CurrentLanguageName(), "German");
    }
}

TEST(CatalogueWithoutLanguages, StaysEnglish) {
    TempDir exe;
    // A language file lying directly in the executable folder is never used; only the Languages
    // folder counts, though LanguagesFolder still reports it.
    writeBytes(exe / "German.lang.txt", "{Output:}Ausgabe:\r\n");
    Catalogue catalogue;
    EXPECT_EQ(catalogue.Translate("Output:"), "Output:"); // before any load
    catalogue.LoadLanguage("German.lang.txt", exe.path(), 1031);
    EXPECT_EQ(catalogue.LanguagesFolder(), exe / "Languages");
    EXPECT_EQ(catalogue.LanguageFileNames(), Lines{});
    EXPECT_EQ(catalogue.LanguageFilePath(), "");
    EXPECT_EQ(catalogue.Translate("Output:"), "Output:");

    // A plain file named Languages is no folder either.
    writeBytes(exe / "Languages", "{Output:}Ausgabe:\r\n");
    catalogue.LoadLanguage("German.lang.txt", exe.path(), 1031);
    EXPECT_EQ(catalogue.LanguageFilePath(), "");
}

TEST_F(CatalogueLoading, ALaterLoadForgetsTheEarlierOne) {
    Catalogue catalogue;
    catalogue.LoadLanguage("German.lang.txt", m_exe.path(), 0);
    ASSERT_EQ(catalogue.Translate("Output:"), "Ausgabe:");
    // A failed load clears the earlier state rather than keeping German.
    catalogue.LoadLanguage("Missing.lang.txt", m_exe.path(), 0);
    EXPECT_EQ(catalogue.LanguageFilePath(), "");
    EXPECT_EQ(catalogue.CurrentLanguageName(), "");
    EXPECT_EQ(catalogue.TranslationLines(), Lines{});
    EXPECT_EQ(catalogue.Translate("Output:"), "Output:");
}

TEST_F(CatalogueLoading, TheLanguageFileSaysWhetherItIsWrittenFromTheRight) {
    // Direction comes from the value of the first "{INFO:Layout Direction}" entry, compared
    // exactly against "RightToLeft"; comment lines do not count.
    const struct {
        const char* name;
        std::string bytes;
        bool rightToLeft;
    } cases[] = {
        {"the entry", "\xEF\xBB\xBF{Output:}x\r\n{INFO:Layout Direction}RightToLeft\r\n", true},
        {"no entry", "{Output:}x\r\n", false},
        {"left to right said outright", "{INFO:Layout Direction}LeftToRight\r\n", false},
        {"the value is compared exactly", "{INFO:Layout Direction}righttoleft\r\n", false},
        {"the first entry wins",
         "{INFO:Layout Direction}LeftToRight\r\n{INFO:Layout Direction}RightToLeft\r\n", false},
        {"a comment line is no entry", "; {INFO:Layout Direction}RightToLeft\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(languages() / "Probe.lang.txt", c.bytes);
        Catalogue catalogue;
        catalogue.LoadLanguage("Probe.lang.txt", m_exe.path(), 0);
        ASSERT_FALSE(catalogue.LanguageFilePath().empty());
        EXPECT_EQ(catalogue.RightToLeft(), c.rightToLeft);
    }
    // With no file loaded, the layout is left to right.
    Catalogue english;
    english.LoadLanguage("Missing.lang.txt", m_exe.path(), 0);
    EXPECT_FALSE(english.RightToLeft());
}

TEST_F(CatalogueLoading, TheFreeTranslateUsesTheGlobalCatalogue) {
    Catalogue::global().LoadLanguage("German.lang.txt", m_exe.path(), 0);
    EXPECT_EQ(Translate("Output:"), "Ausgabe:");
    // Loading from a folder that does not exist resets the shared global catalogue to English, so
    // German does not carry over into later tests.
    Catalogue::global().LoadLanguage("", m_exe / "nowhere", 0);
    EXPECT_EQ(Translate("Output:"), "Output:");
}

TEST_F(CatalogueLoading, SurvivesHostileFiles) {
    for (const auto& bad : test::badInputs()) {
        SCOPED_TRACE(bad.name);
        // Each hostile input is placed before a valid row in both files. The CSV names
        // "bad.lang.txt" in lower case, so the case-insensitive automatic choice must still find
        // Bad.lang.txt and read the rows after the bad bytes.
        writeBytes(languages() / "Bad.lang.txt", bad.bytes + "\r\n{Probe}found\r\n");
        writeBytes(languages() / "LanguageCodes.csv", bad.bytes + "\r\n1031,bad.lang.txt\r\n");
        Catalogue catalogue;
        catalogue.LoadLanguage("", m_exe.path(), 1031);
        EXPECT_EQ(catalogue.CurrentLanguageName(), "Bad");
        EXPECT_EQ(catalogue.Translate("Probe"), "found");
        EXPECT_EQ(catalogue.Translate("Absent"), "Absent");
    }
}

TEST_F(CatalogueLoading, APipeUnderALanguageNameIsNotRead) {
    // Opening a FIFO for reading with no writer blocks, so a load that tried to read either pipe
    // would not return; both the stored and the automatic path must pass over them.
    ASSERT_EQ(::mkfifo((languages() / "Pipe.lang.txt").c_str(), 0600), 0);
    fs::remove(languages() / "LanguageCodes.csv");
    ASSERT_EQ(::mkfifo((languages() / "LanguageCodes.csv").c_str(), 0600), 0);
    Catalogue catalogue;
    catalogue.LoadLanguage("Pipe.lang.txt", m_exe.path(), 1031);
    EXPECT_EQ(catalogue.LanguageFilePath(), "");
    catalogue.LoadLanguage("", m_exe.path(), 1031);
    EXPECT_EQ(catalogue.LanguageFilePath(), "");
}

} // namespace
} // namespace brelo
