/*
 * Tests IniFile, the in-memory form of a settings file. parse turns text into sections and keys,
 * ReadString, ReadInteger and ValueExists query them, and WriteString, WriteInteger and serialize
 * turn them back into text. The reading cases fix the rules for line ends, comments, blanks,
 * case-blind names and duplicate keys. The writing cases fix the exact output bytes and the
 * refusal of keys, sections and values that a later parse would read differently. They also check
 * that a serialized file parses back to the same values and the same bytes.
 */
#include "store/IniFile.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <stdexcept>

namespace brelo {
namespace {

// One parse case: the file text, the key looked up in section Settings, and the expected value.
struct ReadingCase {
    const char* name;
    std::string file;
    const char* key;
    std::optional<std::string> expected; // nullopt: the key is missing
};

TEST(IniFileReading, FollowsTheReadingRules) {
    // Every case looks up section "Settings", whatever case the file uses for it.
    const ReadingCase cases[] = {
        {"key names ignore case", "[Settings]\r\noutputformat=MKV\r\n", "OutputFormat", "MKV"},
        {"section names ignore case", "[SETTINGS]\r\nTheme=Dark\r\n", "Theme", "Dark"},
        {"values keep their case", "[Settings]\r\nOutputFormat=mkv\r\n", "OutputFormat", "mkv"},
        {"blanks around key and value are dropped",
         "[Settings]\r\n \t Theme  \t=   Dark  side \x01\r\n", "Theme", "Dark  side"},
        {"a semicolon line is a comment", "[Settings]\r\n;Theme=Dark\r\nTheme=Light\r\n", "Theme",
         "Light"},
        {"a semicolon after blanks is a comment too", "[Settings]\r\n   ;Theme=Dark\r\n", "Theme",
         std::nullopt},
        {"lines before the first header are ignored", "Theme=Dark\r\n[Settings]\r\n", "Theme",
         std::nullopt},
        {"an empty value is present, not missing", "[Settings]\r\nTheme=\r\n", "Theme", ""},
        {"a value of blanks is empty", "[Settings]\r\nTheme=   \r\n", "Theme", ""},
        {"a line without = is ignored", "[Settings]\r\nTheme\r\n", "Theme", std::nullopt},
        {"the first = splits, later ones belong to the value", "[Settings]\r\nTheme=a=b==\r\n",
         "Theme", "a=b=="},
        {"the first key of two wins", "[Settings]\r\nTheme=Dark\r\nTHEME=Light\r\n", "Theme",
         "Dark"},
        {"CR alone ends a line", "[Settings]\rMonitor=1\rTheme=Dark\r", "Theme", "Dark"},
        {"LF alone ends a line", "[Settings]\nMonitor=1\nTheme=Dark\n", "Theme", "Dark"},
        {"the last line needs no line end", "[Settings]\r\nTheme=Dark", "Theme", "Dark"},
        {"a byte-order mark before the header is dropped", "\xEF\xBB\xBF[Settings]\r\nTheme=Dark",
         "Theme", "Dark"},
        {"blanks inside the brackets are dropped", "[  Settings \t]\r\nTheme=Dark\r\n", "Theme",
         "Dark"},
        {"a header needs both brackets", "[Settings\r\nTheme=Dark\r\n", "Theme", std::nullopt},
        {"keys of another section are not seen", "[Other]\r\nTheme=Dark\r\n[Settings]\r\n", "Theme",
         std::nullopt},
        {"a section named again continues", "[Settings]\r\n[Other]\r\n[settings]\r\nTheme=Dark",
         "Theme", "Dark"},
        {"UTF-8 values are kept byte for byte",
         "[Settings]\r\nOutputFolder=/home/J\xC3\xBCrgen/\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE",
         "OutputFolder", "/home/J\xC3\xBCrgen/\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IniFile ini = IniFile::parse(c.file);
        // ValueExists and ReadString must agree: a present key with an empty value exists and
        // returns "", while a missing key returns the default.
        EXPECT_EQ(ini.ValueExists("Settings", c.key), c.expected.has_value());
        EXPECT_EQ(ini.ReadString("Settings", c.key, "<default>"), c.expected.value_or("<default>"));
    }
}

// Only the whole text counts, as an optional sign followed by decimal digits within int64 range.
// Anything else gives the default 42: one past the maximum, surrounding blanks, hex, fractions,
// exponents or a doubled sign.
TEST(IniFileReading, ReadIntegerTakesDecimalIntegersOnly) {
    const struct {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"7", 7},
        {"-3", -3},
        {"+4", 4},
        {"0", 0},
        {"-0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 42},
        {"99999999999999999999", 42},
        {"", 42},
        {"abc", 42},
        {"12abc", 42},
        {"1.5", 42},
        {"1e3", 42},
        {"0x10", 42},
        {"-", 42},
        {"+", 42},
        {"+-1", 42},
        {"--1", 42},
        {" 5", 42},
        {"5 ", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.text + "\"");
        IniFile ini;
        // Values go in as strings, so ReadInteger is tested on text that WriteInteger did not
        // produce.
        ini.WriteString("Settings", "Monitor", c.text);
        EXPECT_EQ(ini.ReadInteger("Settings", "Monitor", 42), c.expected);
    }
    // A missing key also gives the default.
    EXPECT_EQ(IniFile().ReadInteger("Settings", "Monitor", 42), 42);
}

// An empty IniFile still serializes to the byte-order mark alone. Each section is written as its
// header, then key lines ending in CRLF, then a blank line.
TEST(IniFileWriting, SerializesTheExactFormat) {
    IniFile ini;
    EXPECT_EQ(ini.serialize(), "\xEF\xBB\xBF");
    ini.WriteString("Settings", "OutputFolder", "/home/u/Desktop");
    ini.WriteString("Settings", "SystemAudio", "ON");
    ini.WriteInteger("Settings", "RegionLeft", -15);
    // Section and key match the existing entry when case is ignored, so OutputFolder is emptied in
    // place, keeps its first spelling and is not added again.
    ini.WriteString("settings", "outputFOLDER", "");
    EXPECT_EQ(ini.serialize(), "\xEF\xBB\xBF[Settings]\r\nOutputFolder=\r\nSystemAudio=ON\r\n"
                               "RegionLeft=-15\r\n\r\n");
    // A new section comes after the existing ones, in the order sections were first written.
    ini.WriteString("Other", "A", "b");
    EXPECT_EQ(ini.serialize(), "\xEF\xBB\xBF[Settings]\r\nOutputFolder=\r\nSystemAudio=ON\r\n"
                               "RegionLeft=-15\r\n\r\n[Other]\r\nA=b\r\n\r\n");
}

// Each refused write throws std::invalid_argument and must leave the content unchanged, which is
// checked by comparing serialize output with the snapshot taken before.
TEST(IniFileWriting, RefusesWhatTheNextLoadCouldNotGiveBack) {
    const struct {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"line break in a value", "Settings", "OutputFolder", "/a\nTheme=Dark"},
        {"carriage return in a value", "Settings", "OutputFolder", "/a\rb"},
        {"line break in a key", "Settings", "Out\nput", "x"},
        {"= in a key", "Settings", "Output=Folder", "x"},
        {"blank before a key", "Settings", " Theme", "x"},
        {"blank after a key", "Settings", "Theme\t", "x"},
        {"key read as a comment", "Settings", ";Theme", "x"},
        {"key read as a header", "Settings", "[Theme", "x]"},
        {"line break in a section", "Set\r\ntings", "Theme", "x"},
        {"blank around a section", " Settings", "Theme", "x"},
    };
    IniFile ini;
    ini.WriteString("Settings", "Theme", "Auto");
    const std::string before = ini.serialize();
    // Each of these would read back differently. A line break splits the line, '=' in a key moves
    // the split, and blanks around a key or section are trimmed on parse. A leading ';' makes a
    // comment, and a leading '[' with a value ending in ']' makes a header.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), std::invalid_argument);
        EXPECT_EQ(ini.serialize(), before);
    }
}

// The parsed text has Theme twice. A write that matches it case-blindly replaces the first value,
// keeps the spelling "Theme" and its position, and drops the later duplicate. A new key goes to
// the end of its section.
TEST(IniFileWriting, KeepsTheFirstPositionAndSpellingOfAKey) {
    IniFile ini = IniFile::parse("[Settings]\nTheme=Dark\nMonitor=1\ntheme=Light\nZ=z\n");
    ini.WriteString("Settings", "THEME", "Auto");
    ini.WriteString("Settings", "New", "n");
    EXPECT_EQ(ini.serialize(),
              "\xEF\xBB\xBF[Settings]\r\nTheme=Auto\r\nMonitor=1\r\nZ=z\r\nNew=n\r\n\r\n");
}

// Values that look like syntax (=, ;, [..]), backslashes, non-ASCII bytes and an embedded NUL must
// survive serialize then parse unchanged. A second serialize must give identical bytes.
TEST(IniFileWriting, WhatIsWrittenReadsBackTheSame) {
    IniFile ini;
    // The last string is built with an explicit length of 10, so it keeps the NUL byte that a
    // plain literal would stop at.
    const std::string values[] = {"",
                                  "ON",
                                  "a=b",
                                  "; not a comment",
                                  "[not a header]",
                                  "C:\\Users\\x\\Desktop",
                                  "\xE4\xB8\xAD\xE6\x96\x87",
                                  std::string("nul\0inside", 10)};
    int i = 0;
    for (const auto& v : values)
        ini.WriteString("Settings", "K" + std::to_string(i++), v);
    const IniFile again = IniFile::parse(ini.serialize());
    i = 0;
    for (const auto& v : values)
        EXPECT_EQ(again.ReadString("Settings", "K" + std::to_string(i++), "<missing>"), v);
    EXPECT_EQ(again.serialize(), ini.serialize());
}

} // namespace
} // namespace brelo
