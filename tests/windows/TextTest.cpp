/*
 * Checks that text converts both ways between wide strings and bytes in the system ANSI code page.
 */
#include "platform/windows/AnsiText.h"
#include "platform/windows/Win32Helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace brelo::platform {
namespace {

TEST(AnsiText, ReadsAndWritesTheSystemCodePage) {
    // The expected bytes hold only under code page 1252, so the test stops on any other system.
    ASSERT_EQ(GetACP(), 1252u);
    EXPECT_EQ(FromAnsiBytes("Caf\xE9 \x80"), L"Caf\u00e9 \u20ac");
    EXPECT_EQ(AnsiBytes(L"Caf\u00e9 \u20ac"), "Caf\xE9 \x80");
    EXPECT_EQ(AnsiBytes(L"\u9ea6"), "?") << "the code page's default character";
}

} // namespace
} // namespace brelo::platform
