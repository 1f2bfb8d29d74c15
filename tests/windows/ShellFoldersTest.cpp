/*
 * Checks how the data folder is chosen and what the shell-folder helpers return. ChooseDataFolder
 * returns the program folder when a new file can be made there. Otherwise it creates and returns
 * the product folder inside the company folder under the roaming application-data folder. Either
 * result ends with a backslash. IsFolderWritable must leave no file behind. The program,
 * program-folder and desktop lookups are checked against the running test program and the roaming
 * folder.
 */
#include "TestSupport.h"

#include "platform/ProgramInfo.h"
#include "platform/windows/ShellFolders.h"
#include "store/DataFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace brelo::platform {
namespace {

namespace fs = std::filesystem;
using wintest::TempFolder;

struct FolderCase {
    const char* name;
    std::function<fs::path(const TempFolder&)> programFolder;
    bool settingsBesideProgram;
};

// The tests run as root, for whom every ordinary folder is writable; the kernel's process folder
// refuses new files to everyone, so it stands for an installation folder we can't write to.
const fs::path ReadOnlyFolder = L"Z:\\proc";

TEST(WindowsDataFolder, TheProgramFolderWhenWritableElseTheRoamingFolderChain) {
    const fs::path appData = RoamingAppDataFolder();
    ASSERT_FALSE(appData.empty());
    const fs::path company = appData / L"CORVANE";
    const fs::path product = company / L"Brelo Screen Recorder";

    const FolderCase cases[] = {
        {"writable program folder", [](const TempFolder& t) { return t.path(); }, true},
        {"read-only program folder", [](const TempFolder&) { return ReadOnlyFolder; }, false},
        {"a chk.tmp left in the program folder",
         [](const TempFolder& t) {
             // A chk.tmp left over from before makes the program folder count as unusable, so this
             // case expects the roaming chain.
             std::ofstream(t.path() / L"chk.tmp") << "left behind";
             return t.path();
         },
         false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The company folder is removed before every case, so the existence checks see only what
        // this case made.
        fs::remove_all(company);
        TempFolder temp;
        const fs::path programFolder = c.programFolder(temp);

        const fs::path chosen = ChooseDataFolder(programFolder, perUserSettingsBase(), "CORVANE",
                                                 "Brelo Screen Recorder");

        const std::wstring text = chosen.wstring();
        ASSERT_FALSE(text.empty());
        // Both outcomes end in a backslash; the expected text below appends one to the folder
        // path.
        EXPECT_EQ(text.back(), L'\\');
        if (c.settingsBesideProgram) {
            EXPECT_EQ(text, programFolder.wstring() + L"\\");
            EXPECT_FALSE(fs::exists(company)) << "no application-data folder is made";
            // The writability probe leaves nothing behind in the program folder.
            EXPECT_TRUE(fs::is_empty(programFolder)) << "the writability probe leaves nothing";
        } else {
            EXPECT_EQ(text, product.wstring() + L"\\");
            EXPECT_TRUE(fs::is_directory(product));
        }
    }
    // Removes the folders that the fallback cases created under the roaming folder.
    fs::remove_all(company);
}

TEST(IsFolderWritable, OnlyAFolderThatTakesANewFile) {
    TempFolder temp;
    EXPECT_TRUE(IsFolderWritable(temp.path()));
    EXPECT_FALSE(IsFolderWritable(ReadOnlyFolder));
    // A folder that does not exist counts as unwritable, and the check below shows that none of
    // the probes left a file.
    EXPECT_FALSE(IsFolderWritable(temp.path() / L"missing"));
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
    EXPECT_EQ(ProgramFile().filename(), L"brelo-windows-tests.exe");
    EXPECT_EQ(ProgramFolder(), ProgramFile().parent_path());
    // HelperProcess starts the helper from this folder, so it must lie beside the test program.
    EXPECT_TRUE(fs::is_regular_file(ProgramFolder() / L"brelo-windows-helper.exe"));
}

TEST(DesktopFolder, IsTheUsersDesktopBesideTheRoamingFolder) {
    const fs::path desktop = DesktopFolder();
    const fs::path appData = RoamingAppDataFolder();
    ASSERT_FALSE(desktop.empty());
    // C:\users\NAME\Desktop and C:\users\NAME\AppData\Roaming: one profile.
    EXPECT_EQ(desktop.filename(), L"Desktop");
    // The roaming folder's parent is AppData, and AppData's parent is the profile that also holds
    // Desktop.
    EXPECT_EQ(desktop.parent_path(), appData.parent_path().parent_path());
}

} // namespace
} // namespace brelo::platform
