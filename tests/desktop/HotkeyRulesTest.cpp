// The hotkey's shared rules: which stored values and which dialog texts give which key.
#include "desktop/HotkeyRules.h"

#include <gtest/gtest.h>

namespace brelo {
namespace {

TEST(HotkeyRules, OnlyLettersAndDigitsNameAKey) {
    const struct {
        char32_t c;
        char key;
    } cases[] = {
        {U'A', 'A'}, {U'Z', 'Z'}, {U'a', 'A'}, {U'v', 'V'}, {U'0', '0'},    {U'9', '9'},
        {U',', 0},   {U' ', 0},   {U'@', 0},   {U'`', 0},   {U'\u00E9', 0}, {U'\u0416', 0},
        {U'[', 0},   {U'{', 0},   {U'/', 0},   {U':', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(HotkeyKeyFor(c.c), c.key);
    }
}

TEST(HotkeyRules, StoredCharacterIsTrimmedAndMustNameOneKey) {
    const struct {
        const char* stored;
        char expected;
    } cases[] = {
        {"V", 'V'},
        {"K", 'K'},
        {" K ", 'K'},
        {"\t\r\nk\x01", 'K'}, // control characters are trimmed too
        {"5", '5'},
        {"", 'Q'}, // keeps the current one
        {"   ", 'Q'},
        {"KK", 'Q'},
        {"K K", 'Q'},
        {",", 'Q'},
        {"\xC3\xA9", 'Q'},     // é: one character, but no key of its own
        {"\xE2\x82\xAC", 'Q'}, // €
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(StoredHotkeyCharacter(c.stored, 'Q'), c.expected);
    }
}

TEST(HotkeyRules, LabelNamesTheCombination) {
    EXPECT_EQ(HotkeyLabelText('V'), "(Ctrl + Alt + V)");
    EXPECT_EQ(HotkeyLabelText('7'), "(Ctrl + Alt + 7)");
}

TEST(HotkeyRules, DialogTextGivesTheKeyOrTheTextToWarnAbout) {
    const struct {
        const char* text;
        char character;
        const char* shown;
    } cases[] = {
        {"Ctrl+Alt+R", 'R', "Ctrl+Alt+R"},
        {"Ctrl+Alt+7", '7', "Ctrl+Alt+7"},
        {"Ctrl+Alt+F5", 0, "Ctrl+Alt+F5"}, // a function key's name is longer
        {"Ctrl+Alt+,", 0, "Ctrl+Alt+,"},   // one character, but no letter or digit
        {"Ctrl+Alt+Space", 0, "Ctrl+Alt+Space"},
        {"", 0, "None"},
        {"ctrl+alt+R", 0, "ctrl+alt+R"}, // the prefix is compared with its case
        {"Shift+Ctrl+Alt+R", 0, "Shift+Ctrl+Alt+R"},
        {"Ctrl+R", 0, "Ctrl+R"},
        {"Ctrl+Alt+ctrl+alt+R", 'R', "Ctrl+Alt+ctrl+alt+R"}, // every repetition goes, in any case
        {"Ctrl+Alt+ R ", 'R', "Ctrl+Alt+ R "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const HotkeyChoice choice = HotkeyFromKeyText(c.text);
        EXPECT_EQ(choice.character, c.character);
        EXPECT_EQ(choice.shown, c.shown);
    }
}

} // namespace
} // namespace brelo
