#include "platform/linux/TimedFrames.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace brelo::platform {

namespace {

using Bytes = std::vector<std::uint8_t>;

// An element's size in the stream's own form: eight bytes, whatever it holds.
void putSize(Bytes& out, std::uint64_t size) {
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(size >> shift));
}

void putId(Bytes& out, std::uint32_t id) {
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<std::uint8_t>(id >> shift);
        started = started || byte != 0;
        if (started)
            out.push_back(byte);
    }
}

void putElement(Bytes& out, std::uint32_t id, const Bytes& content) {
    putId(out, id);
    putSize(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

void putUnsigned(Bytes& out, std::uint32_t id, std::uint64_t value) {
    Bytes content;
    for (int shift = 56; shift >= 0; shift -= 8)
        content.push_back(static_cast<std::uint8_t>(value >> shift));
    putElement(out, id, content);
}

void putText(Bytes& out, std::uint32_t id, const std::string& text) {
    putElement(out, id, Bytes(text.begin(), text.end()));
}

// The element names of the Matroska stream, as numbers.
enum : std::uint32_t {
    Ebml = 0x1A45DFA3,
    EbmlVersion = 0x4286,
    EbmlReadVersion = 0x42F7,
    EbmlMaxIdLength = 0x42F2,
    EbmlMaxSizeLength = 0x42F3,
    DocType = 0x4282,
    DocTypeVersion = 0x4287,
    DocTypeReadVersion = 0x4285,
    Segment = 0x18538067,
    Info = 0x1549A966,
    TimestampScale = 0x2AD7B1,
    Tracks = 0x1654AE6B,
    TrackEntry = 0xAE,
    TrackNumber = 0xD7,
    TrackUid = 0x73C5,
    TrackType = 0x83,
    CodecId = 0x86,
    DefaultDuration = 0x23E383,
    Video = 0xE0,
    PixelWidth = 0xB0,
    PixelHeight = 0xBA,
    ColourSpace = 0x2EB524,
    Cluster = 0x1F43B675,
    Timestamp = 0xE7,
    SimpleBlock = 0xA3,
};

// The stream's name for the encoder's pixel formats: the letters of the name, a padding byte
// for its "0".
bool fourcc(const std::string& pixelFormat, Bytes& out) {
    static const std::array<const char*, 8> known = {"bgr0", "bgra", "rgb0", "rgba",
                                                     "0rgb", "argb", "0bgr", "abgr"};
    if (std::find_if(known.begin(), known.end(), [&](const char* k) { return pixelFormat == k; }) ==
        known.end())
        return false;
    for (const char c : pixelFormat)
        out.push_back(c == '0' ? 0 : static_cast<std::uint8_t>(c - 'a' + 'A'));
    return true;
}

std::int64_t readNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

std::vector<std::uint8_t> TimedFramesHeader(int width, int height, const std::string& pixelFormat,
                                            int framesPerSecond) {
    Bytes colour;
    if (width <= 0 || height <= 0 || !fourcc(pixelFormat, colour))
        return {};
    Bytes out;
    Bytes ebml;
    putUnsigned(ebml, EbmlVersion, 1);
    putUnsigned(ebml, EbmlReadVersion, 1);
    putUnsigned(ebml, EbmlMaxIdLength, 4);
    putUnsigned(ebml, EbmlMaxSizeLength, 8);
    putText(ebml, DocType, "matroska");
    putUnsigned(ebml, DocTypeVersion, 4);
    putUnsigned(ebml, DocTypeReadVersion, 2);
    putElement(out, Ebml, ebml);
    // The segment goes on until the stream ends: its size is "unknown" (all ones).
    putId(out, Segment);
    out.insert(out.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes info;
    putUnsigned(info, TimestampScale, 1000); // nanoseconds a tick: times in microseconds
    putElement(out, Info, info);
    Bytes video;
    putUnsigned(video, PixelWidth, static_cast<std::uint64_t>(width));
    putUnsigned(video, PixelHeight, static_cast<std::uint64_t>(height));
    putElement(video, ColourSpace, colour);
    Bytes track;
    putUnsigned(track, TrackNumber, 1);
    putUnsigned(track, TrackUid, 1);
    putUnsigned(track, TrackType, 1); // video
    putText(track, CodecId, "V_UNCOMPRESSED");
    if (framesPerSecond > 0)
        putUnsigned(track, DefaultDuration,
                    static_cast<std::uint64_t>(1'000'000'000LL / framesPerSecond));
    putElement(track, Video, video);
    Bytes tracks;
    putElement(tracks, TrackEntry, track);
    putElement(out, Tracks, tracks);
    return out;
}

std::vector<std::uint8_t> TimedFramePrefix(std::int64_t stampUs, std::size_t frameBytes) {
    // One cluster a frame: the cluster holds the frame's whole time, the block none of its own.
    Bytes stamp;
    putUnsigned(stamp, Timestamp, static_cast<std::uint64_t>(std::max<std::int64_t>(stampUs, 0)));
    const Bytes blockHead = {0x81, 0x00, 0x00, 0x80}; // track 1, relative time 0, key frame
    Bytes out;
    putId(out, Cluster);
    putSize(out, stamp.size() + 1 + 8 + blockHead.size() + frameBytes);
    out.insert(out.end(), stamp.begin(), stamp.end());
    putId(out, SimpleBlock);
    putSize(out, blockHead.size() + frameBytes);
    out.insert(out.end(), blockHead.begin(), blockHead.end());
    return out;
}

std::int64_t FramePacer::slot(std::int64_t n) const {
    // Rounded point by point: the grid keeps the rate exactly, however the period rounds.
    return m_first + (n * 1'000'000 + m_rate / 2) / m_rate;
}

std::int64_t FramePacer::nextSlot() const {
    // The first point of the grid at least half a period after the last frame sent: a frame
    // that came between two points is not followed by a repeat right after it.
    const std::int64_t after = m_last + 500'000 / m_rate - m_first;
    std::int64_t n = std::max<std::int64_t>(1, after * m_rate / 1'000'000);
    while (slot(n) < m_first + after)
        ++n;
    return slot(n);
}

std::int64_t FramePacer::fresh(std::int64_t shownUs) {
    if (m_first < 0) {
        m_first = m_last = shownUs;
        return shownUs;
    }
    if (shownUs <= m_last) {
        ++m_late;
        m_last += LateStepUs;
    } else {
        m_last = shownUs;
    }
    return m_last;
}

std::int64_t FramePacer::repeatUpTo(std::int64_t latestUs) {
    if (m_first < 0)
        return -1;
    const std::int64_t slot = nextSlot();
    if (slot > latestUs)
        return -1;
    m_last = slot;
    return slot;
}

std::int64_t FramePacer::repeat(std::int64_t nowUs) {
    return repeatUpTo(nowUs - m_hold);
}

std::int64_t FramePacer::repeatBefore(std::int64_t shownUs) {
    return repeatUpTo(shownUs - 500'000 / m_rate);
}

std::int64_t MonotonicToWallUs(std::int64_t monotonicNs) {
    // The offset from the closest of a few tries; a try that was interrupted is too wide.
    std::int64_t offsetNs = 0;
    std::int64_t narrowest = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::int64_t before = readNs(CLOCK_MONOTONIC);
        const std::int64_t wall = readNs(CLOCK_REALTIME);
        const std::int64_t after = readNs(CLOCK_MONOTONIC);
        if (narrowest < 0 || after - before < narrowest) {
            narrowest = after - before;
            offsetNs = wall - (before + (after - before) / 2);
        }
        if (narrowest <= 5000)
            break;
    }
    return (monotonicNs + offsetNs) / 1000;
}

std::int64_t WallNowUs() {
    return readNs(CLOCK_REALTIME) / 1000;
}

} // namespace brelo::platform
