/*
 * Checks the pure rules behind the language dialog: how a file name becomes a list entry, how a
 * key is looked up in a file's lines, how the translator names and the title are taken apart, and
 * which flag image an entry gets. Every test feeds literal values and compares with fixed results,
 * so no file or environment variable is touched.
 */
#include "localisation/LanguageChoice.h"

#include <gtest/gtest.h>

namespace brelo {
namespace {

using Lines = std::vector<std::string>;

// "Two.lang.txt.lang.txt" giving "Two" shows that the name is everything before the first exact
// ".lang.txt", not the file name with only its last suffix removed. The list keeps duplicates and
// empty names, and it puts "chinese" before "English", so its order does not follow raw bytes,
// where every capital would come first.
TEST(LanguageChoiceRules, EntryNamesComeFromTheFileNamesSortedWithEnglish) {
    EXPECT_EQ(LanguageNameOfFile("German.lang.txt"), "German");
    EXPECT_EQ(LanguageNameOfFile("Two.lang.txt.lang.txt"), "Two");
    EXPECT_EQ(LanguageNameOfFile("Other.LANG.TXT"), ""); // other capitals: an empty entry
    EXPECT_EQ(LanguageNameOfFile("Xlang.txt"), "");      // merely ending in "lang.txt"
    // English is always present even with no files, because it needs no file of its own.
    EXPECT_EQ(LanguageEntries({}), Lines{"English"});
    EXPECT_EQ(LanguageEntries({"Turkish.lang.txt", "chinese.lang.txt", "German.lang.txt",
                               "Other.LANG.TXT", "German.lang.txt"}),
              (Lines{"", "chinese", "English", "German", "German", "Turkish"}));
}

// The indented first line is not an entry, so the empty value on the second line is found first
// and returned as "" instead of falling through to "second". A key with no entry comes back
// unchanged.
TEST(LanguageChoiceRules, LookupKeyTakesTheFirstEntryAndKeepsAnEmptyOne) {
    const Lines lines = {" {INFO:Translated By}after a blank", "{INFO:Translated By}",
                         "{INFO:Translated By}second", "{A}b}c"};
    EXPECT_EQ(LookupKey("INFO:Translated By", lines), "");
    EXPECT_EQ(LookupKey("INFO:Translated By", {"{INFO:Translated By}Ann, Bob"}), "Ann, Bob");
    EXPECT_EQ(LookupKey("INFO:Translated By", {"; no entry"}), "INFO:Translated By");
    EXPECT_EQ(LookupKey("A", lines), "b}c");
    EXPECT_EQ(LookupKey("A}b", lines), "b}c"); // cut at the line's first brace
}

// The names are split at every comma and each piece is trimmed; an empty piece between two commas
// stays as an empty line, while an empty input gives no lines at all.
TEST(LanguageChoiceRules, TranslatorsAreOneTrimmedLineEach) {
    const struct {
        const char* names;
        Lines lines;
    } cases[] = {
        {"Ann , Bob,  Cy Dee ", {"Ann", "Bob", "Cy Dee"}},
        {"", {}},
        {"Corvane", {"Corvane"}},
        {"Ann,,Bob", {"Ann", "", "Bob"}},
        {"INFO:Translated By", {"INFO:Translated By"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslatorLines(c.names), c.lines) << c.names;
}

// The expected titles show that a leading byte-order mark and a trailing carriage return are
// dropped, the title is cut where its sentence ends with a period, and a line without the "Brelo
// Screen Recorder - " prefix, or with nothing after it, gives an empty title.
TEST(LanguageChoiceRules, TitlesAreTheOwnNameWithTheEnglishOneFromTheFirstLine) {
    const struct {
        const char* line;
        const char* title;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "Brelo Screen Recorder - Deutsch (German). Each entry: {English source "
         "text}Translation",
         "Deutsch (German)"},
        {"Brelo Screen Recorder - Português do Brasil (Brazilian Portuguese). Each entry: x",
         "Português do Brasil (Brazilian Portuguese)"},
        {"Brelo Screen Recorder - 简体中文 (Chinese Simplified)\r",
         "简体中文 (Chinese Simplified)"},
        {"Brelo Screen Recorder - Suomi (Finnish).", "Suomi (Finnish)"},
        {"Brelo Screen Recorder - ", ""},
        {"{RECORD}AUFNAHME", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageTitle(c.line), c.title) << c.line;
}

// The match is exact and case-sensitive: "german" and any unknown or empty entry get the "xx"
// image.
TEST(LanguageChoiceRules, FlagsByExactName) {
    const struct {
        const char* entry;
        const char* image;
    } cases[] = {
        {"English", "english"},
        {"German", "de"},
        {"ChineseTraditional", "tw"},
        {"PortugueseBrazil", "br"},
        {"Vietnamese", "vi"},
        {"Catalan", "ca"},
        {"Hindi", "in"},
        {"Abkhazian", "ab"},
        {"german", "xx"},
        {"Klingon", "xx"},
        {"", "xx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlagImageName(c.entry), c.image) << c.entry;
}

} // namespace
} // namespace brelo
