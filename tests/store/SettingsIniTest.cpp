/*
 * Tests SettingsIni, which holds an IniFile loaded from one path and writes it back on UpdateFile.
 * The cases cover the exact bytes written, kept permissions, and reading UTF-16, repeated marks
 * and non-UTF-8 text. They also cover writing through symbolic links, entries at the path that
 * cannot be read, failure reporting, deletion, hostile input and a writer killed mid-write.
 * Helpers here write files byte for byte and list the entries left in a folder, so cases can prove
 * that no temporary file stays behind. Cases that need an ordinary user or a process to kill use a
 * SelfChild child.
 */
#include "store/SettingsIni.h"
#include "SelfChild.h"
#include "support/BadInputs.h"
#include "support/TestEnv.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace brelo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::readBytes;

// Binary mode, so the bytes land exactly as given, without line-end translation.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Names in folder other than the ones given: leftovers of a write.
std::vector<std::string> otherEntries(const fs::path& folder, std::vector<std::string> known) {
    // Entries are compared by file name only; any name not in known is returned.
    std::vector<std::string> others;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

// The hand-written file is normalised on the first update. A mark is added and line ends become
// CRLF. The comment, the stray line before any header, the blanks around keys and values and the
// duplicate outputformat line are dropped. Keys keep their first spelling and position, and new
// keys are appended in the order written.
TEST(SettingsIniFile, ScriptedWritesGiveTheExactFile) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    // Written by hand: no byte-order mark, LF line ends, comments, odd blanks and case.
    writeBytes(file, "; written by hand\n"
                     "Stray=before any header\n"
                     "[Settings]\n"
                     "OutputFormat = MKV\n"
                     "HotkeyChar=\n"
                     "   Monitor=1\n"
                     "outputformat=GIF\n"
                     "[Other]\n"
                     "X=y\n");
    {
        SettingsIni settings(file);
        EXPECT_EQ(settings.ReadString("Settings", "OutputFormat", ""), "MKV");
        // Section and key in other cases still hit the existing OutputFormat entry.
        settings.WriteString("settings", "OUTPUTFORMAT", "MP4");
        settings.UpdateFile();
        settings.WriteString(SettingsSection, "SystemAudio", "ON");
        settings.UpdateFile();
        settings.WriteInteger(SettingsSection, "Monitor", 2);
        settings.UpdateFile();
        // An empty value is written as the key followed by '=' and nothing more.
        settings.WriteString(SettingsSection, "AudioDevice", "");
        settings.UpdateFile();
        settings.WriteInteger(SettingsSection, "RegionLeft", -15);
        settings.UpdateFile();
    }
    const std::string expected = "\xEF\xBB\xBF[Settings]\r\n"
                                 "OutputFormat=MP4\r\n"
                                 "HotkeyChar=\r\n"
                                 "Monitor=2\r\n"
                                 "SystemAudio=ON\r\n"
                                 "AudioDevice=\r\n"
                                 "RegionLeft=-15\r\n"
                                 "\r\n"
                                 "[Other]\r\n"
                                 "X=y\r\n"
                                 "\r\n";
    EXPECT_EQ(readBytes(file), expected);

    // A second run reads what the first wrote and, without changes, writes the same bytes.
    SettingsIni again(file);
    EXPECT_EQ(again.ReadInteger(SettingsSection, "Monitor", 0), 2);
    EXPECT_TRUE(again.ValueExists(SettingsSection, "AudioDevice"));
    EXPECT_EQ(again.ReadString(SettingsSection, "AudioDevice", "<default>"), "");
    // An UpdateFile without changes must still give the same bytes, and no temporary file may
    // remain beside the settings file.
    again.UpdateFile();
    EXPECT_EQ(readBytes(file), expected);
    EXPECT_EQ(otherEntries(dir.path(), {"settings.ini"}), std::vector<std::string>{});
}

// Reads and writes stay in memory until UpdateFile; opening the store on a missing path creates
// nothing.
TEST(SettingsIniFile, NoFileUntilTheFirstUpdate) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    SettingsIni settings(file);
    EXPECT_FALSE(settings.ValueExists(SettingsSection, "OutputFolder"));
    settings.WriteString(SettingsSection, "OutputFolder", "/home/u/Desktop");
    EXPECT_FALSE(fs::exists(file));
    settings.UpdateFile();
    EXPECT_EQ(readBytes(file), "\xEF\xBB\xBF[Settings]\r\nOutputFolder=/home/u/Desktop\r\n\r\n");
}

// Mode 0640 is set first so the check can tell whether the rewritten file kept the earlier mode.
TEST(SettingsIniFile, KeepsTheFilePermissions) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    writeBytes(file, "[Settings]\r\nTheme=Dark\r\n");
    ::chmod(file.c_str(), 0640);
    SettingsIni settings(file);
    settings.WriteString(SettingsSection, "Theme", "Light");
    settings.UpdateFile();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The UTF-8 text as UTF-16 units, low or high byte first, without a mark.
std::string utf16(const std::string& utf8, bool lowByteFirst) {
    // Each UTF-16 unit is emitted as two bytes in the chosen order; a character outside the basic
    // plane becomes two units, or four bytes.
    std::string out;
    for (const char16_t unit : QString::fromStdString(utf8).toStdU16String()) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        out += lowByteFirst ? low : high;
        out += lowByteFirst ? high : low;
    }
    return out;
}

// Each variant must read back the same folder and theme. After one write, the file must be UTF-8
// with a single mark, CRLF line ends and the new key appended.
TEST(SettingsIniOpening, ReadsOtherEncodingsAndWritesThemBackAsUtf8) {
    // A folder name beyond ASCII, with a character outside the basic plane (a surrogate pair).
    const std::string folder = "/home/J\xC3\xBCrgen/\xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE "
                               "\xF0\x9F\x8E\xAC";
    const std::string text = "[Settings]\r\nOutputFolder=" + folder + "\r\nTheme=Dark\r\n";
    const std::string utf8Mark = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-16, low byte first", "\xFF\xFE" + utf16(text, true)},
        {"UTF-16, high byte first", "\xFE\xFF" + utf16(text, false)},
        {"UTF-16 with its mark twice", "\xFF\xFE" + utf16("\xEF\xBB\xBF" + text, true)},
        {"UTF-8 with a doubled mark", utf8Mark + utf8Mark + text},
        {"UTF-8 with three marks", utf8Mark + utf8Mark + utf8Mark + text},
        {"a UTF-8 mark before UTF-16", utf8Mark + "\xFE\xFF" + utf16(text, false)},
    };
    // The same text for every case: extra marks and the UTF-16 form are gone after the rewrite.
    const std::string normal =
        utf8Mark + "[Settings]\r\nOutputFolder=" + folder + "\r\nTheme=Dark\r\nMonitor=1\r\n\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "settings.ini";
        writeBytes(file, c.bytes);
        SettingsIni settings(file);
        EXPECT_EQ(settings.ReadString(SettingsSection, "OutputFolder", "<missing>"), folder);
        EXPECT_EQ(settings.ReadString(SettingsSection, "Theme", "<missing>"), "Dark");
        settings.WriteInteger(SettingsSection, "Monitor", 1);
        settings.UpdateFile();
        EXPECT_EQ(readBytes(file), normal);
    }
}

// Bytes that are not valid UTF-8 are read as Latin-1 and converted. The folder name must come back
// as UTF-8 with no replacement characters, be written that way, and read back unchanged.
TEST(SettingsIniOpening, AFileThatIsNoUtf8IsReadInTheCodePageAndKeepsItsLetters) {
    // The locale here names UTF-8 or plain ASCII, neither an 8-bit code page: Latin-1 is read.
    const std::string latin1 = "/home/J\xFCrgen/Vid\xE9os \xA9\xFF";
    const std::string folder = "/home/J\xC3\xBCrgen/Vid\xC3\xA9os \xC2\xA9\xC3\xBF";
    const std::string utf8Mark = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Latin-1", "[Settings]\r\nOutputFolder=" + latin1 + "\r\nTheme=Dark\r\n"},
        {"Latin-1 behind a UTF-8 mark",
         utf8Mark + "[Settings]\r\nOutputFolder=" + latin1 + "\r\nTheme=Dark\r\n"},
        {"a Latin-1 letter that starts a UTF-8 sequence at the end",
         "[Settings]\r\nTheme=Dark\r\nOutputFolder=" + latin1 + "\xC3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "settings.ini";
        writeBytes(file, c.bytes);
        SettingsIni settings(file);
        const std::string read = settings.ReadString(SettingsSection, "OutputFolder", "");
        // starts_with rather than equality, because in the last case the lone trailing byte adds
        // one more letter after the folder name.
        EXPECT_TRUE(read.starts_with(folder)) << read;
        // QString::fromStdString would replace invalid UTF-8, so an unchanged round trip shows the
        // text read is valid UTF-8.
        EXPECT_EQ(QString::fromStdString(read).toStdString(), read) << "no replacement marks";
        settings.WriteString(SettingsSection, "Monitor", "1");
        settings.UpdateFile();
        const std::string written = readBytes(file);
        EXPECT_NE(written.find("OutputFolder=" + folder), std::string::npos) << written;
        EXPECT_EQ(written.find("\xEF\xBF\xBD"), std::string::npos) << "U+FFFD written";
        // And the next start reads the same text back.
        EXPECT_EQ(SettingsIni(file).ReadString(SettingsSection, "OutputFolder", ""), read);
    }
}

// Writing must reach the final target of the link, through a chain and even when the target does
// not exist yet. Every link must stay a link, and neither folder may keep a temporary file.
TEST(SettingsIniWriting, WritesThroughLinksAndKeepsThem) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links; // link (in data) -> target
        bool targetExists;
    } cases[] = {
        {"a relative link", {{"settings.ini", "../real/settings.ini"}}, true},
        {"an absolute link", {{"settings.ini", "<abs>/real/settings.ini"}}, true},
        {"a chain of links",
         {{"settings.ini", "chain.ini"}, {"chain.ini", "../real/settings.ini"}},
         true},
        {"a link to a file not made yet", {{"settings.ini", "../real/settings.ini"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir / "data");
        fs::create_directory(dir / "real");
        const fs::path real = dir / "real" / "settings.ini";
        if (c.targetExists)
            writeBytes(real, "[Settings]\r\nTheme=Dark\r\n");
        for (const auto& [link, target] : c.links) {
            std::string t = target;
            // The "<abs>" prefix is replaced by the test folder, known only at run time, to make
            // an absolute target.
            if (t.rfind("<abs>", 0) == 0)
                t = dir.path().string() + t.substr(5);
            fs::create_symlink(t, dir / "data" / link);
        }
        const fs::path file = dir / "data" / "settings.ini";
        SettingsIni settings(file);
        EXPECT_EQ(settings.ReadString(SettingsSection, "Theme", "<missing>"),
                  c.targetExists ? "Dark" : "<missing>");
        settings.WriteString(SettingsSection, "Monitor", "1");
        settings.UpdateFile();

        // symlink_status rather than status, so this checks the link itself and not its target.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
        const std::string expected =
            c.targetExists ? "\xEF\xBB\xBF[Settings]\r\nTheme=Dark\r\nMonitor=1\r\n\r\n"
                           : "\xEF\xBB\xBF[Settings]\r\nMonitor=1\r\n\r\n";
        EXPECT_EQ(readBytes(real), expected);
        std::vector<std::string> links;
        for (const auto& link : c.links)
            links.push_back(link.first);
        EXPECT_EQ(otherEntries(dir / "data", links), std::vector<std::string>{});
        EXPECT_EQ(otherEntries(dir / "real", {"settings.ini"}), std::vector<std::string>{});
    }
}

// A folder where the file should be makes every write fail, whoever runs the test.
void blockWrites(const fs::path& file) {
    // A non-empty folder where the file should be cannot be replaced by a file, so writes fail
    // even for root, where permission bits would not stop them.
    fs::remove(file);
    fs::create_directory(file);
    writeBytes(file / "keep.txt", "mine");
}

void unblockWrites(const fs::path& file) {
    // remove_all is needed because the blocking folder holds keep.txt.
    fs::remove_all(file);
}

// With a reporter set, a failing UpdateFile does not throw. Three failures in a row give one
// report, naming the path with a non-empty reason, and the values written meanwhile are kept for
// the write that later succeeds.
TEST(SettingsIniWriting, AReporterHearsOfAFailureOnceUntilAWriteSucceeds) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    SettingsIni settings(file);
    std::vector<std::pair<fs::path, std::string>> reports;
    settings.setWriteFailureReporter([&](const fs::path& failed, const std::string& reason) {
        reports.emplace_back(failed, reason);
    });

    blockWrites(file);
    for (const char* value : {"Dark", "Light", "Auto"}) {
        settings.WriteString(SettingsSection, "Theme", value);
        EXPECT_NO_THROW(settings.UpdateFile());
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, file);
    EXPECT_FALSE(reports[0].second.empty());

    unblockWrites(file);
    settings.WriteString(SettingsSection, "Monitor", "1");
    settings.UpdateFile();
    // The file holds the last Theme value from the failed rounds plus the new key.
    EXPECT_EQ(readBytes(file), "\xEF\xBB\xBF[Settings]\r\nTheme=Auto\r\nMonitor=1\r\n\r\n");
    EXPECT_EQ(reports.size(), 1u);

    // A write that succeeded makes the next failure worth a message again.
    blockWrites(file);
    settings.UpdateFile();
    settings.UpdateFile();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(otherEntries(dir.path(), {"settings.ini"}), std::vector<std::string>{});
}

// DeleteSettingsFile removes the stored file, or the target of a link while keeping the link, and
// ends writing. Later writes and updates create no file and leave nothing new in the folder, and
// unrelated files survive.
TEST(SettingsIniWriting, AfterDeletingTheFileNothingWritesItAgain) {
    const struct {
        const char* name;
        bool throughLink;
    } cases[] = {{"a plain file", false}, {"a link: its target goes, the link stays", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "settings.ini";
        const fs::path stored = c.throughLink ? dir / "elsewhere.ini" : file;
        writeBytes(stored, "[Settings]\r\nTheme=Dark\r\n");
        if (c.throughLink)
            fs::create_symlink("elsewhere.ini", file);
        writeBytes(dir / "video.mp4", "a piece");

        SettingsIni settings(file);
        settings.DeleteSettingsFile();
        EXPECT_TRUE(settings.writingEnded());
        EXPECT_FALSE(fs::exists(stored));
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(file)), c.throughLink);

        settings.WriteString(SettingsSection, "HardwareEncoding", "AMDh264");
        settings.UpdateFile();
        EXPECT_FALSE(fs::exists(stored));
        std::vector<std::string> kept = {"video.mp4"};
        if (c.throughLink)
            kept.push_back("settings.ini");
        EXPECT_EQ(otherEntries(dir.path(), kept), std::vector<std::string>{});
    }
}

// An entry at the path that cannot be read as a settings file, such as a fifo or a link to itself,
// is removed when the store opens, and the store starts empty. A folder is left alone; a later
// update then throws SettingsWriteError naming the path, and the value stays in memory.
TEST(SettingsIniOpening, AnEntryThatCannotBeReadIsRemovedButAFolderIsKept) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";

    // A pipe would block a reader forever; it is no settings file.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    {
        SettingsIni settings(file);
        EXPECT_FALSE(settings.ValueExists(SettingsSection, "Theme"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }

    // A link to itself cannot be opened.
    fs::create_symlink("settings.ini", file);
    {
        SettingsIni settings(file);
        EXPECT_FALSE(settings.ValueExists(SettingsSection, "Theme"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }

    // A folder of that name, with something in it, is never deleted; writing then fails.
    fs::create_directory(file);
    writeBytes(file / "keep.txt", "mine");
    SettingsIni settings(file);
    EXPECT_FALSE(settings.ValueExists(SettingsSection, "Theme"));
    EXPECT_EQ(readBytes(file / "keep.txt"), "mine");
    settings.WriteString(SettingsSection, "Theme", "Dark");
    try {
        settings.UpdateFile();
        ADD_FAILURE() << "writing over a folder succeeded";
    } catch (const SettingsWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(file / "keep.txt"), "mine");
    EXPECT_EQ(settings.ReadString(SettingsSection, "Theme", ""), "Dark");
    EXPECT_EQ(otherEntries(dir.path(), {"settings.ini"}), std::vector<std::string>{});
}

// Runs in a child because root could read a file with mode 0. The unprivileged owner of the folder
// can remove the entry even though it cannot read it.
TEST(SettingsIniOpening, AFileTheUserMayNotReadIsRemoved) {
    TempDir dir;
    const fs::path folder = dir / "data";
    fs::create_directory(folder);
    const fs::path file = folder / "settings.ini";
    writeBytes(file, "[Settings]\r\nTheme=Dark\r\n");
    ::chmod(file.c_str(), 0);
    // Root reads anything: the child opens the store as an ordinary user, who may change the
    // folder but not read the file.
    ::chown(folder.c_str(), test::UnprivilegedId, test::UnprivilegedId);
    const auto child = test::runSelf("open-settings", {{"BRELO_CHILD_SETTINGS", file.string()}});
    if (child.exitCode == test::CannotDropPrivileges)
        GTEST_SKIP() << "this system does not let root become an ordinary user";
    ASSERT_EQ(child.exitCode, 0) << child.output;
    // Guards the premise: if the child could read the file, the removal of an unreadable file
    // would not be tested.
    ASSERT_EQ(child.report.at("readable"), "no") << "premise: the file must be unreadable";
    EXPECT_EQ(child.report.at("value"), "<missing>");
    EXPECT_EQ(child.report.at("exists"), "no");
}

// Without a reporter, a failed update throws SettingsWriteError whose message names the path and
// the system's reason. The values stay in memory and go out with the next update once the folder
// exists.
TEST(SettingsIniWriting, AFailedWriteKeepsTheValuesForTheNextOne) {
    TempDir dir;
    const fs::path folder = dir / "not yet";
    const fs::path file = folder / "settings.ini";
    SettingsIni settings(file);
    settings.WriteString(SettingsSection, "Theme", "Dark");
    try {
        settings.UpdateFile();
        ADD_FAILURE() << "writing into a missing folder succeeded";
    } catch (const SettingsWriteError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(file.string()), std::string::npos) << text;
        EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    }
    EXPECT_EQ(settings.ReadString(SettingsSection, "Theme", ""), "Dark");

    fs::create_directory(folder);
    settings.WriteString(SettingsSection, "Monitor", "1");
    settings.UpdateFile();
    EXPECT_EQ(readBytes(file), "\xEF\xBB\xBF[Settings]\r\nTheme=Dark\r\nMonitor=1\r\n\r\n");
}

// Each bad input sits between two Settings headers, with Probe after the second, so Probe is found
// only if parsing still reaches the later header. The file written afterwards must parse and
// serialize back to the same bytes.
TEST(SettingsIniOpening, SurvivesHostileFiles) {
    for (const auto& bad : test::badInputs()) {
        SCOPED_TRACE(bad.name);
        TempDir dir;
        const fs::path file = dir / "settings.ini";
        writeBytes(file, "[Settings]\r\n" + bad.bytes + "\r\n[Settings]\r\nProbe=found\r\n");
        SettingsIni settings(file);
        EXPECT_EQ(settings.ReadString(SettingsSection, "Probe", ""), "found");

        // The store still works: a write goes out, and the file it gives loads to itself.
        settings.WriteString(SettingsSection, "Theme", "Dark");
        settings.UpdateFile();
        const std::string written = readBytes(file);
        const IniFile reloaded = IniFile::parse(written);
        EXPECT_EQ(reloaded.ReadString(SettingsSection, "Theme", ""), "Dark");
        EXPECT_EQ(reloaded.serialize(), written);
    }
}

TEST(SettingsIniOpening, KeepsEveryKeyOfAHugeFile) {
    const auto inputs = test::badInputs();
    const auto huge = std::find_if(inputs.begin(), inputs.end(), [](const auto& b) {
        return b.name == std::string("50 MB file");
    });
    // The test fails here if badInputs has no input of that name.
    ASSERT_NE(huge, inputs.end());
    const IniFile ini = IniFile::parse("[Settings]\r\n" + huge->bytes);
    // The file's keys are "k0", "k1", ...: asking for "K..." also checks the case-blind index.
    std::size_t lines = std::count(huge->bytes.begin(), huge->bytes.end(), '\n');
    ASSERT_GT(lines, 1'000'000u);
    for (std::size_t i : {std::size_t{0}, lines / 2, lines - 1}) {
        EXPECT_EQ(ini.ReadString(SettingsSection, "K" + std::to_string(i), ""),
                  "value of line " + std::to_string(i));
    }
    EXPECT_FALSE(ini.ValueExists(SettingsSection, "k" + std::to_string(lines)));
}

// The writer child rewrites the file as fast as it can and is killed at random moments; every
// time, the file must be one complete state the child wrote, never a torn one.
TEST(SettingsIniWriting, AKilledWriterLeavesACompleteFile) {
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    std::random_device seedSource;
    // The seed changes each run and appears in the trace, so a failure can be replayed with the
    // same delays.
    const unsigned seed = seedSource();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 40'000);

    // The file persists across rounds, so each child continues from the counter the last one left,
    // and previous tracks it.
    long long previous = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto child = test::startSelf("write-loop", {{"BRELO_CHILD_SETTINGS", file.string()}});
        ASSERT_TRUE(child->waitForStarted(10000));
        std::string out;
        // Reads until the first full line, which is the ready line sent after the child's first
        // update.
        while (out.find('\n') == std::string::npos && child->waitForReadyRead(10000))
            out += child->readAllStandardOutput().toStdString();
        ASSERT_EQ(out.rfind("ready=", 0), 0u) << out;
        // A random delay of up to 40 ms puts the kill at a different point of the write loop each
        // round.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        // A child that had already ended on its own would make the kill prove nothing.
        ASSERT_EQ(child->state(), QProcess::Running) << "the writer must be killed, not end";
        child->kill();
        ASSERT_TRUE(child->waitForFinished(10000));

        const std::string bytes = readBytes(file);
        const std::string head = "\xEF\xBB\xBF[Settings]\r\nFixed=unchanged\r\nCounter=";
        // The head is the same in every complete file, because Fixed is written once and Counter
        // follows it.
        ASSERT_EQ(bytes.substr(0, head.size()), head)
            << "torn file of " << bytes.size() << " bytes";
        ASSERT_TRUE(bytes.ends_with("\r\n\r\n")) << "torn file of " << bytes.size() << " bytes";
        const IniFile ini = IniFile::parse(bytes);
        const long long counter = ini.ReadInteger(SettingsSection, "Counter", -1);
        // The counter exceeds previous only if this round finished at least one write, so the file
        // cannot be left over from an earlier round.
        ASSERT_GT(counter, previous) << "every round writes at least once";
        const std::string expected = head + std::to_string(counter) +
                                     "\r\nPayload=" + test::payloadFor(counter) + "\r\n\r\n";
        // The payload's length depends on the counter, so a file that mixed two states would
        // differ in size or in bytes.
        ASSERT_EQ(bytes.size(), expected.size());
        // ASSERT_TRUE prints only the short message on a mismatch, not both large strings.
        ASSERT_TRUE(bytes == expected) << "the file is not one the writer wrote";
        previous = counter;
    }
    // Records the counter reached in the last round among the test's output properties.
    RecordProperty("writes", std::to_string(previous));
}

} // namespace
} // namespace brelo
