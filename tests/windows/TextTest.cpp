#include "platform/windows/AnsiText.h"
#include "platform/windows/Win32Helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace brelo::platform {
namespace {

struct RedecodeCase {
    const char* name;
    std::wstring shown; // what the runner's ANSI reading of the listing gave
    std::wstring expected;
};

// Device names as the encoder prints them, in UTF-8.
std::wstring readAsAnsi(const char* utf8) {
    return FromAnsiBytes(utf8);
}

TEST(RedecodeAsUtf8, RepairsNamesWhoseUtf8WasReadInTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 1252u);
    const RedecodeCase cases[] = {
        {"non-ASCII name",
         readAsAnsi("Mikrofon (\xC3\x9C"
                    "ber USB \xE9\xBA\xA6\xE5\x85\x8B\xE9\xA3\x8E)"),
         L"Mikrofon (\u00dcber USB \u9ea6\u514b\u98ce)"},
        {"a byte Windows-1252 leaves undefined",
         readAsAnsi("\xC3\x81udio \xE2\x80\x9C"
                    "Front\xE2\x80\x9D"),
         L"\u00c1udio \u201cFront\u201d"},
        {"plain ASCII", readAsAnsi("Microphone (Realtek Audio)"), L"Microphone (Realtek Audio)"},
        {"bytes that are no UTF-8 stay as read", L"Caf\u00e9 Mic", L"Caf\u00e9 Mic"},
        {"a character the code page lacks stays", L"\u9ea6\u514b\u98ce", L"\u9ea6\u514b\u98ce"},
        {"empty", L"", L""},
    };
    for (const RedecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RedecodeAsUtf8(c.shown), c.expected);
    }
}

TEST(AnsiText, ReadsAndWritesTheSystemCodePage) {
    ASSERT_EQ(GetACP(), 1252u);
    EXPECT_EQ(FromAnsiBytes("Caf\xE9 \x80"), L"Caf\u00e9 \u20ac");
    EXPECT_EQ(AnsiBytes(L"Caf\u00e9 \u20ac"), "Caf\xE9 \x80");
    EXPECT_EQ(AnsiBytes(L"\u9ea6"), "?") << "the code page's default character";
}

} // namespace
} // namespace brelo::platform
