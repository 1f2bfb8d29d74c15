#pragma once
#include "recording/CaptureTypes.h"
#include "recording/LineSplitter.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelo {

// A microphone as the encoder's device listing names it. Texts are the listing's bytes (UTF-8).
struct MicrophoneEntry {
    std::string shown;  // what the microphone list shows
    std::string source; // what the microphone command records (Windows: the same text)
    bool isDefault = false;
    bool operator==(const MicrophoneEntry&) const = default;
};

// The device listing: "ffmpeg -list_devices true -f dshow -i dummy" on Windows,
// "ffmpeg -hide_banner -sources pulse" on Linux.
std::vector<std::string> DeviceListCommand(Platform platform);

// The microphone that one delivered line of the listing names, if any. Only entire lines count.
//
// Windows: a line that begins with "[dshow" loses everything up to its first "]" and its outer
// blanks; when the rest begins with a double quote, its first and its last character go, and
// what is left, trimmed and not empty, is the device. When the closing quote is followed by the
// device's kinds in parentheses, as current encoders print them ("NAME" (audio)), the name ends
// at that quote, and a device of kind "(video)" alone is left out. Alternative names, headings
// and older encoders' quoted camera names are not told apart from microphones.
//
// Linux: "  NAME [DESCRIPTION] (KINDS)", with "* " instead of the blanks for the default
// source. The description is shown (the name when there is none); the name is recorded.
// Monitor sources (names ending in ".monitor") are the system's sound, not microphones.
std::optional<MicrophoneEntry> MicrophoneFromLine(Platform platform, std::string_view line,
                                                  OutputType type);

// True when bytes are well-formed UTF-8: no stray continuation byte, overlong form, surrogate or
// code point past U+10FFFF. Current encoders list device names in UTF-8; an older build on
// Windows writes them in the system's 8-bit code page, whose non-ASCII text is practically never
// well-formed UTF-8, so this tells the two apart.
bool IsUtf8(std::string_view bytes);

} // namespace brelo
