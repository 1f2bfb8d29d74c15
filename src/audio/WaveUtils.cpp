/*
 * Builds the 46-byte PCM WAV header and writes a WAV file as its samples arrive. WaveSizesFor
 * turns a file length into the two size fields, and WaveHeaderBytes lays them out with the format
 * record. TWaveImage needs InitHeader before Append. Append counts bytes in m_size, and
 * CorretHeader overwrites both size fields from that count, either on request or once the refresh
 * interval has passed.
 */
#include "audio/WaveUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace brelo {

namespace {

constexpr std::uint64_t MaxField = std::numeric_limits<std::uint32_t>::max();

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// The field at offset holds what follows it: the file's size minus the offset and the field.
std::uint32_t sizeField(std::uint64_t totalSize, std::uint32_t offset) {
    // A file that ends at or before the field's last byte gets 0. Example: the 46-byte header
    // alone gives riffSize 46-4-4=38 and dataSize 0, since 46 <= 42+4; a 1046-byte file gives 1038
    // and 1000.
    if (totalSize <= std::uint64_t{offset} + 4)
        return 0;
    return static_cast<std::uint32_t>(std::min(totalSize - offset - 4, MaxField));
}

} // namespace

WaveSizeFields WaveSizesFor(std::uint64_t totalSize) {
    return {sizeField(totalSize, WaveRiffSizeOffset), sizeField(totalSize, WaveDataSizeOffset)};
}

std::array<std::uint8_t, WaveHeaderSize> WaveHeaderBytes(const WaveFormatEx& wfx,
                                                         WaveSizeFields sizes) {
    std::array<std::uint8_t, WaveHeaderSize> h{};
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[WaveRiffSizeOffset], sizes.riffSize);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    // Length of the fmt chunk body: 16 bytes of PCM fields plus the 2-byte extra-size field, which
    // makes the header 12+8+18+8=46 bytes.
    put32(&h[16], 18);
    put16(&h[20], 1); // the samples are always integer PCM, whatever the device called them
    put16(&h[22], wfx.channels);
    put32(&h[24], wfx.samplesPerSec);
    put32(&h[28], wfx.avgBytesPerSec);
    put16(&h[32], wfx.blockAlign);
    put16(&h[34], wfx.bitsPerSample);
    put16(&h[36], wfx.extraSize);
    std::memcpy(&h[38], "data", 4);
    put32(&h[WaveDataSizeOffset], sizes.dataSize);
    return h;
}

TWaveImage::TWaveImage(const std::filesystem::path& file) : m_file(file) {
    // Exceptions are switched on before open(), so a file that cannot be created throws from the
    // constructor.
    m_out.exceptions(std::ios::failbit | std::ios::badbit);
    open();
}

TWaveImage::~TWaveImage() {
    try {
        if (m_out.is_open())
            m_out.close();
    } catch (const std::ios_base::failure&) {
        // The file keeps what reached it; a destructor has nobody to tell.
    }
}

void TWaveImage::open() {
    if (m_out.is_open())
        m_out.close();
    // trunc drops any earlier content, and both counters restart at 0 so they match the now empty
    // file.
    m_out.open(m_file, std::ios::binary | std::ios::out | std::ios::trunc);
    m_size = 0;
    m_sizeAtRefresh = 0;
}

void TWaveImage::InitHeader(const WaveFormatEx& wfx) {
    if (m_size != 0)
        open(); // whatever the file held before goes
    const auto header = WaveHeaderBytes(wfx);
    m_out.write(reinterpret_cast<const char*>(header.data()), header.size());
    // m_sizeAtRefresh starts at the header size, so the refresh interval counts sample bytes only.
    m_size = header.size();
    m_sizeAtRefresh = m_size;
}

void TWaveImage::Append(const void* data, std::size_t bytes) {
    if (data) {
        m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    } else {
        // Silence comes from one fixed zero block written in chunks; 10000 bytes go out as 4096,
        // 4096 and 1808.
        static const char zeros[4096] = {};
        for (std::size_t left = bytes; left > 0;) {
            const std::size_t n = std::min(left, sizeof zeros);
            m_out.write(zeros, static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    // A failed write throws before this line, so a failed call adds nothing to m_size.
    m_size += bytes;
    // Example: an interval of 1000000 set before InitHeader refreshes once m_size reaches 1000046
    // or more.
    if (m_refreshInterval > 0 && m_size - m_sizeAtRefresh >= m_refreshInterval)
        CorretHeader();
}

void TWaveImage::CorretHeader() {
    m_out.clear(); // after a failed write the fields still count what was written before it
    const WaveSizeFields sizes = WaveSizesFor(m_size);
    std::uint8_t field[4];
    // Same threshold as sizeField: a field is written only once the file extends past it, so seekp
    // never targets a position the file has not reached.
    if (m_size > std::uint64_t{FTotalSizeOffset} + 4) {
        put32(field, sizes.riffSize);
        writeAt(FTotalSizeOffset, field, 4);
    }
    if (m_size > std::uint64_t{FDataOffset} + 4) {
        put32(field, sizes.dataSize);
        writeAt(FDataOffset, field, 4);
    }
    // Returning to the end lets a later Append continue after the samples instead of overwriting
    // header bytes.
    m_out.seekp(0, std::ios::end);
    m_out.flush();
    m_sizeAtRefresh = m_size;
}

void TWaveImage::writeAt(std::uint64_t offset, const void* data, std::size_t bytes) {
    m_out.seekp(static_cast<std::streamoff>(offset));
    m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

} // namespace brelo
