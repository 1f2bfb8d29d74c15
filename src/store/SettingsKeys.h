#pragma once
#include "store/SettingsIni.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace brelo {

// Every choice the program keeps in the settings file. Each key's spelling and the text a
// missing key reads as are written once, in SettingKeys; every reader and writer goes through
// the functions below, so no feature spells a key of its own.
enum class Setting {
    HardwareEncoding,
    MousePointer,
    MinimizeToSystemTray,
    Minimize,
    Restore,
    OutputFormat,
    SystemAudio,
    LanguageFile,
    OutputFolder,
    AudioDevice,
    HotkeyChar,
    Theme,
    Monitor,
    RegionLeft,
    RegionTop,
    RegionWidth,
    RegionHeight,
    ScreenCastToken,
    FrameRate,
    VideoQuality,
    SlowPixelRate,
    DateTimeFileNames,
    RecentRecording1,
    RecentRecording2,
    RecentRecording3,
    RecentRecording4,
    RecentRecording5,
    TimeLimitMinutes,
    CountdownSeconds,
    PauseHotkeyChar,
};

struct SettingKey {
    Setting setting;
    std::string_view name;
    // What a missing key reads as. The output folder's is the desktop folder, known only at
    // run time: its reader passes it.
    std::string_view missing;
};

// In the order of the enumeration, which settingKey relies on.
inline constexpr std::array<SettingKey, 30> SettingKeys{{
    {Setting::HardwareEncoding, "HardwareEncoding", ""},
    {Setting::MousePointer, "MousePointer", "Draw"},
    {Setting::MinimizeToSystemTray, "MinimizeToSystemTray", ""},
    {Setting::Minimize, "Minimize", ""},
    {Setting::Restore, "Restore", ""},
    {Setting::OutputFormat, "OutputFormat", ""},
    {Setting::SystemAudio, "SystemAudio", ""},
    {Setting::LanguageFile, "LanguageFile", ""},
    {Setting::OutputFolder, "OutputFolder", ""},
    {Setting::AudioDevice, "AudioDevice", ""},
    {Setting::HotkeyChar, "HotkeyChar", "V"},
    {Setting::Theme, "Theme", ""},
    {Setting::Monitor, "Monitor", "0"},
    {Setting::RegionLeft, "RegionLeft", "0"},
    {Setting::RegionTop, "RegionTop", "0"},
    {Setting::RegionWidth, "RegionWidth", "0"},
    {Setting::RegionHeight, "RegionHeight", "0"},
    // What the Wayland desktop gave for the screen shared last, so that it asks only once.
    {Setting::ScreenCastToken, "ScreenCastToken", ""},
    {Setting::FrameRate, "FrameRate", "30"},
    {Setting::VideoQuality, "VideoQuality", "balanced"},
    // The lowest pixels a second at which a software-encoded recording lost frames here.
    {Setting::SlowPixelRate, "SlowPixelRate", "0"},
    {Setting::DateTimeFileNames, "DateTimeFileNames", ""},
    // The recordings saved last, the newest first.
    {Setting::RecentRecording1, "RecentRecording1", ""},
    {Setting::RecentRecording2, "RecentRecording2", ""},
    {Setting::RecentRecording3, "RecentRecording3", ""},
    {Setting::RecentRecording4, "RecentRecording4", ""},
    {Setting::RecentRecording5, "RecentRecording5", ""},
    {Setting::TimeLimitMinutes, "TimeLimitMinutes", "0"},
    {Setting::CountdownSeconds, "CountdownSeconds", "0"},
    // The second Ctrl+Alt key: it pauses a recording and resumes it.
    {Setting::PauseHotkeyChar, "PauseHotkeyChar", "P"},
}};

constexpr const SettingKey& settingKey(Setting setting) {
    return SettingKeys[static_cast<std::size_t>(setting)];
}

// The stored text, or what a missing key reads as.
std::string ReadSetting(const SettingsIni& store, Setting setting);
// The stored text, or missing when the key is absent (for a default known only at run time).
std::string ReadSetting(const SettingsIni& store, Setting setting, const std::string& missing);
std::int64_t ReadIntegerSetting(const SettingsIni& store, Setting setting);
// True when the stored text is "ON".
bool ReadSwitch(const SettingsIni& store, Setting setting);
bool SettingStored(const SettingsIni& store, Setting setting);

// Each writes the value into the store and at once the whole file. A value the file cannot hold
// (a line break) is refused with std::invalid_argument; a failed file write goes to the store's
// reporter (or throws SettingsWriteError without one).
void WriteSetting(SettingsIni& store, Setting setting, const std::string& value);
// "ON" or "OFF".
void WriteSwitch(SettingsIni& store, Setting setting, bool on);
// Several integers, then the file once.
void WriteIntegerSettings(SettingsIni& store,
                          std::initializer_list<std::pair<Setting, std::int64_t>> values);

} // namespace brelo
