/*
 * Table tests for the parsing of single lines of ffmpeg's device listings, for the listing
 * commands and for the UTF-8 check. Each case's lines go through MicrophoneFromLine as entire
 * lines; the entries that come out are compared in order with the expected ones, so both drops and
 * duplicates show.
 */
#include "audio/MicrophoneListing.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brelo {
namespace {

struct ListingCase {
    const char* name;
    std::vector<std::string> lines; // entire lines, as the runner delivers them
    std::vector<MicrophoneEntry> expected;
};

// Lines that give no entry are skipped; the entries keep the order of their lines.
std::vector<MicrophoneEntry> listed(Platform platform, const std::vector<std::string>& lines) {
    std::vector<MicrophoneEntry> found;
    for (const auto& line : lines)
        if (auto entry = MicrophoneFromLine(platform, line, OutputType::otEntireLine))
            found.push_back(*entry);
    return found;
}

// A DirectShow entry shows and selects by the same name and is never the default.
MicrophoneEntry dshow(const std::string& name) {
    return {name, name, false};
}

// A line counts only if it starts with "[dshow" exactly, then "]", then a quoted name that is not
// blank; the name runs from the first quote to the closing one, so inner quotes and brackets stay.
// When no known kinds follow, the line's last character is taken as the closing quote: "\"Mic\"
// ()" gives "Mic\" (".
TEST(MicrophoneListing, DirectShowLinesFollowTheQuotedNameRule) {
    const ListingCase cases[] = {
        {"a whole listing: quoted names of both sections, no headings or alternative names",
         {"[dshow @ 000001e8] DirectShow video devices (some may be both video and audio devices)",
          "[dshow @ 000001e8]  \"Integrated Camera\"",
          "[dshow @ 000001e8]     Alternative name \"@device_pnp_\\\\?\\usb#vid_04f2\"",
          "[dshow @ 000001e8] DirectShow audio devices",
          "[dshow @ 000001e8]  \"Microphone Array (Realtek(R) Audio)\"",
          "[dshow @ 000001e8]     Alternative name "
          "\"@device_cm_{33D9A762-90C8-11D0-BD43-00A0C911CE86}\\wave_{F1C2}\"",
          "dummy: Immediate exit requested"},
         {dshow("Integrated Camera"), dshow("Microphone Array (Realtek(R) Audio)")}},
        {"current encoders' kinds after the name: cameras alone are left out",
         {"[dshow @ 0000020a] \"Integrated Camera\" (video)",
          "[dshow @ 0000020a] \"Microphone Array\" (audio)",
          "[dshow @ 0000020a] \"Capture Card \"HD\"\" (video, audio)",
          "[dshow @ 0000020a]  \"Sine source at 440 Hz\" (none)"},
         {dshow("Microphone Array"), dshow("Capture Card \"HD\""), dshow("Sine source at 440 Hz")}},
        {"other text after the closing quote keeps that quote",
         {"[dshow @ 0000020a] \"Microphone Array\" audio", "[dshow @ 1] \"Mic\" ()"},
         {dshow("Microphone Array\" audi"), dshow("Mic\" (")}},
        {"brackets and quotes inside the name stay",
         {"[dshow @ 1] \"Line In [2]\"", "[dshow @ 1] \"Mic \"Pro\" 2\""},
         {dshow("Line In [2]"), dshow("Mic \"Pro\" 2")}},
        {"blanks and control characters around and inside the quotes go",
         {"[dshow @ 1] \t \"  Headset \x01\"\t\x02", "[dshow]\"Bare\""},
         {dshow("Headset"), dshow("Bare")}},
        {"a device listed twice gives two entries",
         {"[dshow @ 1]  \"USB Mic\"", "[dshow @ 2]  \"USB Mic\""},
         {dshow("USB Mic"), dshow("USB Mic")}},
        {"non-ASCII names keep their UTF-8 bytes",
         {"[dshow @ 1]  \"Mikrofon (Ger\xC3\xA4t) \xE9\xBA\xA6\xE5\x85\x8B\xE9\xA3\x8E\""},
         {dshow("Mikrofon (Ger\xC3\xA4t) \xE9\xBA\xA6\xE5\x85\x8B\xE9\xA3\x8E")}},
        {"lines that add nothing",
         {"[DSHOW @ 1] \"upper case prefix\"", " [dshow @ 1] \"leading blank\"", "[dshow @ 1] \"\"",
          "[dshow @ 1] \"", "[dshow @ 1]   \"   \"", "[dshow \"no bracket\"", "[dshow", "",
          "[dshow @ 1] Could not enumerate audio only devices (or none found)."},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The DirectShow rules belong to Windows only.
        EXPECT_EQ(listed(Platform::Windows, c.lines), c.expected);
    }
}

// A Pulse line counts only with two leading blanks, or "* " for the default, then the source name,
// an optional "[description]" and optional kinds; names ending in ".monitor" are dropped, and an
// empty or blank description falls back to the name, e.g. "  mic7 [  ] (none)" shows "mic7".
TEST(MicrophoneListing, PulseLinesGiveDescriptionAndSourceName) {
    const ListingCase cases[] = {
        {"the listing of the test server: the monitor is no microphone",
         {"Auto-detected sources for pulse:",
          "  brelo_speakers.monitor [Monitor of Speakers] (none)",
          "* brelo_mic [Sine source at 440 Hz] (none)"},
         {{"Sine source at 440 Hz", "brelo_mic", true}}},
        {"sources of a desktop, in the listing's order",
         {"Auto-detected sources for pulse:",
          "  alsa_output.pci-0000_00_1f.3.analog-stereo.monitor [Monitor of Built-in Audio] (none)",
          "* alsa_input.pci-0000_00_1f.3.analog-stereo [Built-in Audio Analog Stereo] (audio)",
          "  alsa_input.usb-Blue_Yeti-00.analog-stereo [Yeti Stereo Microphone] (audio)"},
         {{"Built-in Audio Analog Stereo", "alsa_input.pci-0000_00_1f.3.analog-stereo", true},
          {"Yeti Stereo Microphone", "alsa_input.usb-Blue_Yeti-00.analog-stereo", false}}},
        {"a description with brackets of its own, or without the kinds behind it",
         {"  mic2 [USB Mic [Rear]] (none)", "  mic3 [Headset]", "  mic4 [Headset] (audio, video)"},
         {{"USB Mic [Rear]", "mic2", false},
          {"Headset", "mic3", false},
          {"Headset", "mic4", false}}},
        {"without a description the name is shown",
         {"  mic5 [] (none)", "  mic6", "  mic7 [  ] (none)"},
         {{"mic5", "mic5", false}, {"mic6", "mic6", false}, {"mic7", "mic7", false}}},
        {"a source listed twice gives two entries",
         {"  usb_mic [USB] (none)", "  usb_mic [USB] (none)"},
         {{"USB", "usb_mic", false}, {"USB", "usb_mic", false}}},
        {"non-ASCII descriptions keep their UTF-8 bytes",
         {"  mic8 [\xD0\x9C\xD0\xB8\xD0\xBA\xD1\x80\xD0\xBE\xD1\x84\xD0\xBE\xD0\xBD \xC2\xAB"
          "Studio\xC2\xBB] (none)"},
         {{"\xD0\x9C\xD0\xB8\xD0\xBA\xD1\x80\xD0\xBE\xD1\x84\xD0\xBE\xD0\xBD \xC2\xAB"
           "Studio\xC2\xBB",
           "mic8", false}}},
        {"lines that add nothing",
         {"* sink.monitor [Monitor of the chosen default] (none)", " one_blank [Mic] (none)",
          "   three_blanks [Mic] (none)", "  ", "*  [no name] (none)",
          "Cannot list sources: Input/output error", "  [only a description]"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed(Platform::Linux, c.lines), c.expected);
    }
}

// The same line that gives an entry when whole gives none when it is only the start of a line, so
// a line cut off by the runner adds nothing.
TEST(MicrophoneListing, TheBeginningOfALineAddsNothing) {
    for (const auto& [platform, line] :
         {std::pair{Platform::Windows, "[dshow @ 1]  \"USB Mic\""},
          std::pair{Platform::Linux, "* brelo_mic [Sine source at 440 Hz] (none)"}}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(MicrophoneFromLine(platform, line, OutputType::otEntireLine));
        EXPECT_FALSE(MicrophoneFromLine(platform, line, OutputType::otBeginningOfLine));
    }
}

// The first element is the program name, followed by its arguments one per element.
TEST(MicrophoneListing, ListingCommands) {
    EXPECT_EQ(DeviceListCommand(Platform::Windows),
              (std::vector<std::string>{"ffmpeg", "-list_devices", "true", "-f", "dshow", "-i",
                                        "dummy"}));
    EXPECT_EQ(DeviceListCommand(Platform::Linux),
              (std::vector<std::string>{"ffmpeg", "-hide_banner", "-sources", "pulse"}));
}

// Names an older Windows encoder wrote in Windows-1252 must not pass for UTF-8, nor may
// malformed UTF-8; every well-formed name must.
TEST(IsUtf8, TellsWellFormedUtf8FromCodePageText) {
    // Empty input counts as UTF-8; overlong forms, surrogates, sequences cut short and code points
    // past U+10FFFF do not, while U+10FFFF itself does.
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"ASCII", "Microphone (Realtek Audio)", true},
        {"empty", "", true},
        {"two-, three- and four-byte characters",
         "Mikrofon (\xC3\x9C"
         "ber USB \xE9\xBA\xA6\xE5\x85\x8B\xE9\xA3\x8E \xF0\x9F\x8E\xA4)",
         true},
        {"Windows-1252 accent", "Caf\xE9 Mic", false},
        {"Windows-1252 quotes",
         "\x93"
         "Front\x94",
         false},
        {"Windows-1252 pair that looks like a lead byte", "\xC3 Mic", false},
        {"cut short at the end", "Mic \xE9\xBA", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE names the failing case, since the loop runs every case in one test.
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8);
    }
}

} // namespace
} // namespace brelo
