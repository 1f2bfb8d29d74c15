/*
 * Tests how the data folder is picked. IsFolderWritable is probed against folders that can and
 * cannot take a new "chk.tmp" entry. ChooseDataFolder must keep the settings beside the executable
 * when that folder is writable, and fall back to a folder under the configuration home when it is
 * not. platform::perUserSettingsBase is checked against XDG_CONFIG_HOME and HOME. The read-only
 * case needs a permission check that really applies, so it runs in a child started by runSelf,
 * which drops root rights and reports its findings as name=value lines.
 */
#include "store/DataFolder.h"
#include "SelfChild.h"
#include "platform/ProgramInfo.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace brelo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::readBytes;

// The probe must refuse any folder where chk.tmp already exists as a file, a folder or a dangling
// link, and must not overwrite or delete it. The checks after the loop prove those entries survive
// and that the fresh folder is left with no probe file.
TEST(IsFolderWritable, CreatesNothingAndRefusesWhatCannotTakeANewFile) {
    TempDir dir;
    const fs::path plainFile = dir / "plain";
    // A plain file, so neither the file itself nor a path below it is a folder.
    std::ofstream(plainFile) << "x";
    const fs::path withFile = dir / "with file";
    fs::create_directory(withFile);
    std::ofstream(withFile / "chk.tmp") << "someone else's";
    const fs::path withFolder = dir / "with folder";
    fs::create_directories(withFolder / "chk.tmp");
    const fs::path withLink = dir / "with link";
    fs::create_directory(withLink);
    // The link points at a name that does not exist, so chk.tmp counts as present only to a check
    // that looks at the link itself rather than its target.
    fs::create_symlink("nowhere", withLink / "chk.tmp");

    const struct {
        const char* name;
        fs::path folder;
        bool expected;
    } cases[] = {
        {"a fresh folder", dir.path(), true},
        {"a folder given with a trailing separator", dir.path() / "", true},
        {"a folder that does not exist", dir / "missing", false},
        {"a path below a plain file", plainFile / "sub", false},
        {"a plain file instead of a folder", plainFile, false},
        {"chk.tmp already there as a file", withFile, false},
        {"chk.tmp already there as a folder", withFolder, false},
        {"chk.tmp already there as a broken link", withLink, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFolderWritable(c.folder), c.expected);
    }
    // The probes of the fresh folder, in both spellings, must leave nothing behind.
    EXPECT_FALSE(fs::exists(dir / "chk.tmp"));
    EXPECT_EQ(readBytes(withFile / "chk.tmp"), "someone else's");
    EXPECT_TRUE(fs::is_directory(withFolder / "chk.tmp"));
    EXPECT_TRUE(fs::is_symlink(withLink / "chk.tmp"));
}

// The executable folder is writable, so the choice stays there. The returned path must name that
// folder and end with a separator, nothing may be created under the configuration folder, and the
// executable folder must stay empty.
TEST(ChooseDataFolder, AWritableExecutableFolderHoldsTheSettings) {
    TempDir dir;
    const fs::path exe = dir / "app";
    const fs::path config = dir / "config";
    fs::create_directory(exe);
    fs::create_directory(config);
    const fs::path chosen = ChooseDataFolder(exe, config, "CORVANE", "Brelo Screen Recorder");
    EXPECT_TRUE(fs::equivalent(chosen, exe));
    // Streaming chosen prints the path when the check fails.
    EXPECT_EQ(chosen.string().back(), '/') << chosen;
    EXPECT_FALSE(fs::exists(config / "CORVANE"));
    EXPECT_TRUE(fs::is_empty(exe));
}

// The executable's folder is made read-only (0555) and the choice runs in a child as an
// ordinary user: as root, permission bits would not stop the creation of "chk.tmp".
TEST(ChooseDataFolder, AReadOnlyExecutableFolderSendsTheSettingsToThePerUserFolder) {
    // Both cases put the configuration home inside the test folder and differ only in whether it
    // exists beforehand. In the second case the folders below a missing configuration home must
    // still come into being.
    const struct {
        const char* name;
        const char* configHome; // below the test folder; "home" is writable for the child
        bool configHomeExists;
    } cases[] = {
        {"the configuration folder exists", "home/.config", true},
        {"the configuration folder is missing", "home/.config", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh TempDir per case, so folders made by the first case cannot satisfy the second.
        TempDir dir;
        const fs::path exe = dir / "app";
        fs::create_directory(exe);
        ::chmod(exe.c_str(), 0555);
        const fs::path home = dir / "home";
        fs::create_directory(home);
        ::chown(home.c_str(), test::UnprivilegedId, test::UnprivilegedId);
        const fs::path config = dir / c.configHome;
        if (c.configHomeExists) {
            fs::create_directory(config);
            ::chown(config.c_str(), test::UnprivilegedId, test::UnprivilegedId);
        }

        // The child reads both paths from its environment, drops to the unprivileged user and
        // prints uid, refusal, folder and written lines.
        const auto child =
            test::runSelf("choose-data-folder", {{"BRELO_CHILD_EXE_DIR", exe.string()},
                                                 {"BRELO_CHILD_CONFIG_HOME", config.string()}});
        // This exit code means the child could not switch user, so the permission premise cannot
        // be set up and the test is skipped rather than failed.
        if (child.exitCode == test::CannotDropPrivileges)
            GTEST_SKIP() << "this system does not let root become an ordinary user";
        ASSERT_EQ(child.exitCode, 0) << child.output;
        // If the system let the child create a file in the 0555 folder, the fallback would not be
        // exercised, so the case stops here before the real expectations.
        ASSERT_EQ(child.report.at("refusal"), "EACCES")
            << "premise: the system must refuse a new file in the executable's folder";

        // The appended empty component adds the trailing separator that the child's printed folder
        // must have.
        const fs::path expected = config / "CORVANE" / "Brelo Screen Recorder" / "";
        EXPECT_EQ(child.report.at("folder"), expected.string());
        EXPECT_EQ(child.report.at("written"), "yes");
        EXPECT_TRUE(fs::is_directory(config / "CORVANE"));
        EXPECT_TRUE(fs::is_regular_file(expected / "settings.ini"));
        // No probe file or settings file may remain in the executable folder.
        EXPECT_TRUE(fs::is_empty(exe));
    }
}

// Sets an environment variable for one scope (nullptr: unset) and puts the old value back.
class ScopedEnv {
public:
    // The current value is saved before the change, so the destructor can restore the earlier
    // state exactly, including the variable being absent.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        // A null value unsets the variable; the last argument 1 makes setenv overwrite an existing
        // value.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    // nullopt: the variable was unset when the scope began.
    std::optional<std::string> m_old;
};

// An absolute XDG_CONFIG_HOME is used as it is. A relative or empty one is ignored in favour of
// HOME followed by .config. With both unset the result is an empty path.
TEST(PerUserSettingsBase, IsTheXdgConfigurationHomeElseDotConfigInHome) {
    const struct {
        const char* xdgConfigHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/settings", "/home/ada", "/srv/settings"},
        {"relative/settings", "/home/ada", "/home/ada/.config"},
        {"", "/home/ada", "/home/ada/.config"},
        {nullptr, "/home/ada", "/home/ada/.config"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << ", "
                                        << (c.home ? c.home : "(unset)"));
        // Destroyed in reverse order at the end of each iteration, so both variables are restored
        // before the next case sets them.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        ScopedEnv home("HOME", c.home);
        // Compared as paths, so the empty expected string stands for an empty path.
        EXPECT_EQ(platform::perUserSettingsBase(), fs::path(c.expected));
    }
}

} // namespace
} // namespace brelo
