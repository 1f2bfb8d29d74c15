/*
 * Checks that the settings store writes each choice under a fixed key in a fixed text form, and
 * reads a default when a key is absent. The first test writes every kind of value (text, ON/OFF
 * switches, integers one at a time and in batches) into a fresh file and compares the exact bytes:
 * a UTF-8 byte order mark, one [Settings] section, CRLF line ends, keys in the order written, and
 * a closing blank line. The second test reads from a path nothing has written.
 */
#include "store/SettingsKeys.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace brelo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Users' files from earlier versions carry these keys: each choice must land under the same name,
// in the same form, and be written at once.
TEST(SettingsKeys, EveryChoiceIsWrittenUnderItsKnownNameAtOnce) {
    // A fresh folder, so the settings file does not exist before the first write.
    TempDir dir;
    const fs::path file = dir / "settings.ini";
    SettingsIni settings(file);
    WriteSetting(settings, Setting::HardwareEncoding, "NVIDIAhevc");
    WriteSetting(settings, Setting::MousePointer, "Highlight");
    WriteSwitch(settings, Setting::MinimizeToSystemTray, true);
    WriteSwitch(settings, Setting::Minimize, false);
    WriteSwitch(settings, Setting::Restore, true);
    WriteSetting(settings, Setting::OutputFormat, "GIF");
    WriteSwitch(settings, Setting::SystemAudio, true);
    WriteSetting(settings, Setting::LanguageFile, "German.lang.txt");
    WriteSetting(settings, Setting::OutputFolder, "/home/u/Videos");
    WriteSetting(settings, Setting::AudioDevice, "No Microphone");
    WriteSetting(settings, Setting::HotkeyChar, "R");
    WriteSetting(settings, Setting::Theme, "Dark");
    // One pair alone, then four in a single call: the expected text shows every batch entry as its
    // own key, in list order, after the keys already written, with negatives such as -15 kept
    // signed.
    WriteIntegerSettings(settings, {{Setting::Monitor, 1}});
    WriteIntegerSettings(settings, {{Setting::RegionLeft, -15},
                                    {Setting::RegionTop, 20},
                                    {Setting::RegionWidth, 640},
                                    {Setting::RegionHeight, 480}});
    WriteSetting(settings, Setting::ScreenCastToken, "a1b2");
    // The bytes are read with no save or close on settings, so each write must already be on disk;
    // true and false come out as ON and OFF.
    EXPECT_EQ(test::readBytes(file), "\xEF\xBB\xBF[Settings]\r\n"
                                     "HardwareEncoding=NVIDIAhevc\r\n"
                                     "MousePointer=Highlight\r\n"
                                     "MinimizeToSystemTray=ON\r\n"
                                     "Minimize=OFF\r\n"
                                     "Restore=ON\r\n"
                                     "OutputFormat=GIF\r\n"
                                     "SystemAudio=ON\r\n"
                                     "LanguageFile=German.lang.txt\r\n"
                                     "OutputFolder=/home/u/Videos\r\n"
                                     "AudioDevice=No Microphone\r\n"
                                     "HotkeyChar=R\r\n"
                                     "Theme=Dark\r\n"
                                     "Monitor=1\r\n"
                                     "RegionLeft=-15\r\n"
                                     "RegionTop=20\r\n"
                                     "RegionWidth=640\r\n"
                                     "RegionHeight=480\r\n"
                                     "ScreenCastToken=a1b2\r\n"
                                     "\r\n");
}

// Each key has its own default, so the expectations differ per key and per kind of reader.
TEST(SettingsKeys, MissingKeysReadAsTheirDefaults) {
    TempDir dir;
    // Nothing creates this file, so every read below meets a missing key.
    const SettingsIni empty(dir / "settings.ini");
    EXPECT_EQ(ReadSetting(empty, Setting::MousePointer), "Draw");
    EXPECT_EQ(ReadSetting(empty, Setting::HotkeyChar), "V");
    // The third argument is the caller's fallback, returned in place of any built-in default.
    EXPECT_EQ(ReadSetting(empty, Setting::OutputFolder, "/desk"), "/desk");
    // Absent integers read as 0 and absent switches as false.
    EXPECT_EQ(ReadIntegerSetting(empty, Setting::Monitor), 0);
    EXPECT_FALSE(ReadSwitch(empty, Setting::SystemAudio));
    // SettingStored tells a missing key from one holding its default.
    EXPECT_FALSE(SettingStored(empty, Setting::Theme));
}

} // namespace
} // namespace brelo
