/*
 * Checks the bytes of the restart batch file and where it is written. Every script has the same
 * three-line header. The "timeout 1" line appears only for Windows major version 6 and later. The
 * executable path is quoted, written in the ANSI code page and ended by CRLF. Writing the script
 * replaces a longer file already there, and a folder that does not exist makes it throw.
 */
#include "TestSupport.h"

#include "platform/windows/AnsiText.h"
#include "platform/windows/RestartScript.h"
#include "platform/windows/ShellFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

namespace brelo::platform {
namespace {

namespace fs = std::filesystem;

const std::string Head = "@ECHO OFF\r\n"
                         "ECHO This file was created automatically to restart the program.\r\n"
                         "ECHO It is safe to delete this file.\r\n";

struct ScriptCase {
    const char* name;
    std::wstring executable;
    unsigned windowsMajor;
    std::string bytes;
};

TEST(RestartScript, AnsiLinesEndedByCrLfWithThePauseFromWindows6On) {
    // The non-ASCII case expects the single code-page bytes \xe9 and \xdc, so the expected bytes
    // hold only under this code page.
    ASSERT_EQ(GetACP(), 1252u) << "the expected bytes are those of Windows-1252";
    // "\xdc" is split from "bung" because a hex escape would otherwise swallow the following "b".
    const ScriptCase cases[] = {
        {"Windows 10", L"C:\\Program Files\\Brelo\\brelo.exe", 10,
         Head + "timeout 1\r\n\"C:\\Program Files\\Brelo\\brelo.exe\"\r\n"},
        {"Windows 6", L"C:\\Brelo\\brelo.exe", 6,
         Head + "timeout 1\r\n\"C:\\Brelo\\brelo.exe\"\r\n"},
        {"Windows 5 has no timeout", L"C:\\Brelo\\brelo.exe", 5,
         Head + "\"C:\\Brelo\\brelo.exe\"\r\n"},
        {"a path in the code page", L"D:\\Caf\u00e9 \u00dcbung\\brelo.exe", 10,
         Head + "timeout 1\r\n\"D:\\Caf\xe9 \xdc"
                "bung\\brelo.exe\"\r\n"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RestartScriptBytes(c.executable, c.windowsMajor), c.bytes);
    }
}

TEST(RestartScript, IsWrittenIntoTheDataFolderForThisProgramReplacingTheOldOne) {
    wintest::TempFolder dataFolder;
    const fs::path script = dataFolder.path() / L"start.bat";
    {
        std::ofstream old(script, std::ios::binary);
        // The old file is longer than the new script, so the equality check below shows it was
        // replaced as a whole and not overwritten in place.
        old << std::string(4096, 'x');
    }
    // The system is at least major version 6, so the written script is expected to carry the
    // timeout line.
    EXPECT_GE(WindowsMajorVersion(), 6u);

    EXPECT_EQ(WriteRestartScript(dataFolder.path()), script);

    EXPECT_EQ(wintest::FileBytes(script),
              Head + "timeout 1\r\n\"" + AnsiBytes(ProgramFile().wstring()) + "\"\r\n");
}

TEST(RestartScript, AFolderThatCantTakeItIsAnError) {
    wintest::TempFolder temp;
    // A missing folder is reported by throwing std::system_error, not by returning a path.
    EXPECT_THROW(WriteRestartScript(temp.path() / L"missing"), std::system_error);
}

} // namespace
} // namespace brelo::platform
