/*
 * Reads the encoder's console output one line at a time and turns it into the numbers and flags
 * the recorder acts on. These are progress time, bytes and frames, a share of lost frames,
 * verdicts on failure lines, an input's start stamp, and which streams a merge writes. Each free
 * function tests a single line and keeps nothing between calls. fieldValue splits a progress line
 * into key=value words, and the small readers in the anonymous namespace parse the times, sizes
 * and counts it yields. MergeOutputReader alone carries state from line to line, so it must be fed
 * the merge's lines in the order they were printed.
 */
#include "recording/OutputMonitor.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace brelo {

namespace {

// substr clamps to the string's length, so a string shorter than the prefix compares unequal
// rather than throwing.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// [host]:display[.screen][+x,y]
bool isX11GrabInput(std::string_view s) {
    // Everything before the first colon is taken as the host and is not checked beyond having no
    // blank; a blank anywhere means the text is not an input name.
    const auto colon = s.find(':');
    if (colon == std::string_view::npos || s.find(' ') != std::string_view::npos)
        return false;
    // The lambda advances the shared index i over a run of digits and tells whether it read at
    // least one, so the steps below read as a small grammar.
    std::size_t i = colon + 1;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
        return i > start;
    };
    if (!digits())
        return false;
    // The ".screen" part is optional, but a dot must be followed by digits: ":0." is refused.
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    // Each offset may carry its own minus sign, so ":0.0+-10,-20" is accepted as well as
    // ":0.0+100,200".
    if (i < s.size() && s[i] == '+') {
        ++i;
        if (i < s.size() && s[i] == '-')
            ++i;
        if (!digits() || i >= s.size() || s[i] != ',')
            return false;
        ++i;
        if (i < s.size() && s[i] == '-')
            ++i;
        if (!digits())
            return false;
    }
    // Trailing text of any kind fails the match; ":0.0+1,2x" is refused.
    return i == s.size();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 1 to maxDigits decimal digits from the front of s.
bool readNumber(std::string_view& s, std::int64_t& value, std::size_t maxDigits) {
    // A run longer than maxDigits fails without consuming anything, so it bounds the value instead
    // of cutting the number: with maxDigits 2, "123" fails rather than reading 12.
    std::size_t n = 0;
    value = 0;
    while (n < s.size() && isDigit(s[n])) {
        if (n == maxDigits)
            return false;
        value = value * 10 + (s[n] - '0');
        ++n;
    }
    s.remove_prefix(n);
    return n > 0;
}

bool consume(std::string_view& s, char c) {
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

// The value of "key=" in a line of blank-separated fields. The encoder pads values after the
// "=" ("fps= 30", "size=    1024kB"), so the value is the next word, not what touches the "=".
std::optional<std::string_view> fieldValue(std::string_view line, std::string_view key) {
    // Walks the words left to right and returns the first whose name is exactly key. "Lsize=" is
    // therefore never found under "size", and a key with nothing after its "=" at the end of the
    // line yields an empty value.
    std::size_t i = 0;
    auto blank = [&] { return line[i] == ' ' || line[i] == '\t'; };
    while (i < line.size()) {
        while (i < line.size() && blank())
            ++i;
        const std::size_t nameStart = i;
        while (i < line.size() && !blank() && line[i] != '=')
            ++i;
        const std::string_view name = line.substr(nameStart, i - nameStart);
        // The index stops on a blank here, so the outer loop's blank skip moves past it and no
        // word is read twice.
        if (i == line.size() || line[i] != '=')
            continue; // a word without a value
        ++i;
        while (i < line.size() && blank())
            ++i;
        const std::size_t valueStart = i;
        while (i < line.size() && !blank())
            ++i;
        if (name == key)
            return line.substr(valueStart, i - valueStart);
    }
    return std::nullopt;
}

// "HH:MM:SS.cc" (hours may have more digits); a leading "-" is a time before the first frame.
std::optional<std::int64_t> parseElapsedMs(std::string_view s) {
    // The sign is consumed before the hours so that the remaining digits are still checked; a
    // malformed negative time stays unreadable rather than counting as 0.
    const bool beforeFirstFrame = consume(s, '-');
    std::int64_t hours = 0, minutes = 0, seconds = 0;
    // Exactly two digits below 60: the s[1] check refuses a single digit, and readNumber with
    // limit 2 refuses a third, so "4" and "123" both fail.
    auto twoDigits = [&](std::int64_t& v) {
        return s.size() >= 2 && isDigit(s[1]) && readNumber(s, v, 2) && v < 60;
    };
    // Hours take up to nine digits; with minutes and seconds below 60 the result stays far inside
    // int64.
    if (!readNumber(s, hours, 9) || !consume(s, ':') || !twoDigits(minutes) || !consume(s, ':') ||
        !twoDigits(seconds))
        return std::nullopt;
    std::int64_t ms = 0;
    if (consume(s, '.')) {
        if (s.empty())
            return std::nullopt;
        // Digits beyond the thousandth don't change whole milliseconds.
        for (std::int64_t scale = 100; !s.empty() && isDigit(s.front()); scale /= 10) {
            // The scale runs 100, 10, 1, then 0, so ".10" gives 100 ms, ".123456" gives 123 ms,
            // and "00:00:04.10" totals 4100 ms.
            ms += (s.front() - '0') * scale;
            s.remove_prefix(1);
        }
    }
    // Any non-digit after the fraction, or a dot with no digit after it, makes the whole time
    // unreadable.
    if (!s.empty())
        return std::nullopt;
    // Still refused as a whole when malformed: only a well-formed negative time becomes 0.
    if (beforeFirstFrame)
        return 0;
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
}

// "1024kB": the encoder's size with its unit; "kB" has always meant 1024 bytes there, and newer
// encoders say "KiB". "N/A" and anything negative or unreadable give nothing.
std::optional<std::int64_t> parseBytes(std::string_view s) {
    // At most 15 digits, and a leading "-" or "N/A" yields no number at all.
    std::int64_t count = 0;
    if (!readNumber(s, count, 15))
        return std::nullopt;
    struct Unit {
        std::string_view name;
        std::int64_t bytes;
    };
    // 1024 << 20 is 1 GiB, so all the units here are binary multiples; a unit with any other
    // spelling or case gives nothing.
    static constexpr Unit units[] = {{"B", 1},           {"kB", 1024},        {"KiB", 1024},
                                     {"KB", 1024},       {"MB", 1024 * 1024}, {"MiB", 1024 * 1024},
                                     {"GB", 1024 << 20}, {"GiB", 1024 << 20}};
    for (const Unit& u : units) {
        if (s == u.name) {
            // The product is checked against the int64 limit before it is formed; a count too
            // large for its unit gives nothing rather than a wrapped value.
            if (count > std::numeric_limits<std::int64_t>::max() / u.bytes)
                return std::nullopt;
            return count * u.bytes;
        }
    }
    return std::nullopt;
}

} // namespace

// Only a line that begins with "frame=" counts. The value must be 1 to 12 plain digits, so
// "frame=N/A" or a signed count gives -1.
std::int64_t ProgressFrames(std::string_view line) {
    if (!startsWith(line, "frame="))
        return -1;
    const auto value = fieldValue(line, "frame");
    if (!value || value->empty() || value->size() > 12)
        return -1;
    std::int64_t frames = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9')
            return -1;
        frames = frames * 10 + (c - '0');
    }
    return frames;
}

namespace {

// Reads a count the same way as ProgressFrames, but a missing or unreadable field counts as 0.
// LostFrameShare adds these counts directly and must not let a -1 lower the total.
std::int64_t countField(std::string_view line, std::string_view key) {
    const auto value = fieldValue(line, key);
    if (!value || value->empty() || value->size() > 12)
        return 0;
    std::int64_t count = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9')
            return 0;
        count = count * 10 + (c - '0');
    }
    return count;
}

} // namespace

// Both the frame count and the time come from the same line, and a line without "frame=" at its
// start yields -1 through ProgressFrames.
double LostFrameShare(std::string_view line, int frameRate) {
    const std::int64_t frames = ProgressFrames(line);
    const auto time = fieldValue(line, "time");
    if (frames < 0 || !time || frameRate <= 0)
        return -1;
    const std::int64_t elapsedMs = parseElapsedMs(*time).value_or(-1);
    // An unreadable time maps to -1 and so falls under the same three-second floor as a short one.
    if (elapsedMs < 3000)
        return -1;
    // Frames kept at their grab times: a late grab leaves a gap, so fewer frames span the time.
    // Frames put on the encoder's grid: a late grab is filled by repeating one ("dup"), a
    // surplus one is dropped ("drop").
    const double expected = static_cast<double>(elapsedMs) * frameRate / 1000.0 + 1.0;
    // For 10 s at 30 fps the line should show 10 × 30 + 1 = 301 frames. With 290 frames, 3 dup and
    // 0 drop, the share is (11 + 3) / 301 ≈ 0.047, just under LostFrameLimit.
    const double missing = std::max(0.0, expected - static_cast<double>(frames));
    const double repaired = static_cast<double>(countField(line, "dup") + countField(line, "drop"));
    // A count above what the time implies gives no negative missing, and dup plus drop can push
    // the sum past expected, hence the clamp to 1.
    return std::min(1.0, (missing + repaired) / expected);
}

std::optional<EncoderProgress> ParseProgressLine(std::string_view line) {
    // The three prefixes are the video, closing and audio-only forms. Any other line is refused
    // before a field is read, even one that contains "time=".
    if (!startsWith(line, "frame=") && !startsWith(line, "size=") && !startsWith(line, "Lsize="))
        return std::nullopt;
    EncoderProgress p;
    if (const auto time = fieldValue(line, "time"))
        p.elapsedMs = parseElapsedMs(*time).value_or(-1);
    // "size=" is preferred; "Lsize=" is only read from a line that has no "size=" word.
    auto size = fieldValue(line, "size");
    if (!size)
        size = fieldValue(line, "Lsize");
    if (size)
        p.bytes = parseBytes(*size).value_or(-1);
    // Refused only when neither part is readable. A line with just one of them still yields a
    // result, with -1 in the other part.
    if (p.elapsedMs < 0 && p.bytes < 0)
        return std::nullopt;
    return p;
}

VideoLineVerdict ClassifyVideoLine(std::string_view line) {
    VideoLineVerdict v;
    v.progress = startsWith(line, "frame=");
    v.conversionFailed = startsWith(line, "Conversion failed!");
    // The suffix is cut off before the rest is tested, so for ":0.0+1920,0: Invalid argument" the
    // grab check sees ":0.0+1920,0".
    constexpr std::string_view x11Suffix = ": Invalid argument";
    v.regionInvalid = endsWith(line, "desktop: I/O error") ||
                      (endsWith(line, x11Suffix) &&
                       isX11GrabInput(line.substr(0, line.size() - x11Suffix.size())));
    // Unlike the other tests, this phrase may stand anywhere in the line.
    v.diskFull = line.find("No space left on device") != std::string_view::npos;
    return v;
}

// Example: "  Duration: N/A, start: 1797160419.558513, bitrate: N/A" gives 1797160419 s and 558513
// µs, so 1797160419558513.
std::int64_t InputStartMicroseconds(std::string_view line) {
    constexpr std::string_view key = ", start: ";
    const std::size_t at = line.find(key);
    // The prefix test keeps lines from other parts of the output that also contain ", start: "
    // from matching.
    if (!startsWith(line, "  Duration: ") || at == std::string_view::npos)
        return -1;
    std::size_t i = at + key.size();
    std::int64_t seconds = 0;
    std::int64_t micros = 0;
    int digits = 0;
    const std::size_t start = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && i - start < 12)
        seconds = seconds * 10 + (line[i++] - '0');
    // A start value with no digits before the point, such as ", start: .5", gives -1.
    if (i == start)
        return -1;
    if (i < line.size() && line[i] == '.') {
        ++i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
            // Digits past the sixth are skipped rather than rounded, so the value stays within
            // whole microseconds.
            if (digits < 6) {
                micros = micros * 10 + (line[i] - '0');
                ++digits;
            }
            ++i;
        }
    }
    // Pads a short fraction up to microseconds: ".5" has one digit and becomes 500000.
    for (; digits < 6; ++digits)
        micros *= 10;
    // The number must end the line or run up to the next ", " field; any other character after it
    // makes the line unreadable.
    if (i < line.size() && line[i] != ',')
        return -1;
    return seconds * 1000000 + micros;
}

// Lines are sorted by section: "Output #" opens the section that counts, and an "Input #" or
// "Stream mapping:" header closes it. Stream lines under an input are therefore never counted.
void MergeOutputReader::feed(std::string_view line) {
    if (startsWith(line, "Output #")) {
        m_inOutput = true;
        return;
    }
    if (startsWith(line, "Input #") || startsWith(line, "Stream mapping:")) {
        m_inOutput = false;
        return;
    }
    if (!m_inOutput)
        return;
    // Mapping lines ("Stream #0:0 -> #0:0") also contain "Stream #", and the arrow tells them
    // apart from the output's own stream lines.
    const std::size_t stream = line.find("Stream #");
    if (stream == std::string_view::npos || line.find(" -> ") != std::string_view::npos)
        return;
    const std::string_view rest = line.substr(stream);
    // The flags only ever turn on, and nothing in feed clears them. A single video stream line is
    // enough for video() to report true for the rest of the reader's life.
    m_video = m_video || rest.find(": Video: ") != std::string_view::npos;
    m_audio = m_audio || rest.find(": Audio: ") != std::string_view::npos;
}

} // namespace brelo
