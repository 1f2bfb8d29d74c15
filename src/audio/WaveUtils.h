#pragma once
#include "platform/LoopbackDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace brelo {

using platform::WaveFormatEx;

// RIFF/WAVE for PCM: "RIFF", size, "WAVE", "fmt " chunk of 18 bytes, "data", size, samples.
inline constexpr std::uint32_t WaveHeaderSize = 46;
inline constexpr std::uint32_t WaveRiffSizeOffset = 4;
inline constexpr std::uint32_t WaveDataSizeOffset = 42;

// The two 32-bit size fields of a file of totalSize bytes. A field the file does not extend
// beyond stays 0. Past 4 GiB a field stops at 0xFFFFFFFF instead of wrapping round: readers
// (ffmpeg among them) take that value as "the data runs to the end of the file", so a very long
// track stays whole, where a wrapped size would cut it to its remainder.
struct WaveSizeFields {
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    bool operator==(const WaveSizeFields&) const = default;
};
WaveSizeFields WaveSizesFor(std::uint64_t totalSize);

// The 46 header bytes: the record's fields with format tag 1 whatever it says, the extra-size
// field as given (no extra bytes follow), and the given size fields.
std::array<std::uint8_t, WaveHeaderSize> WaveHeaderBytes(const WaveFormatEx& wfx,
                                                         WaveSizeFields sizes = {});

// Writes a WAV file as its samples arrive: the header first, with its size fields open, then
// the samples straight to the file, so memory stays flat however long the track is. The size
// fields are filled in at the end (CorretHeader) and also now and then on the way, so that a
// program that dies leaves a file that plays up to that point. Write failures throw
// std::ios_base::failure; the file keeps what was written before.
class TWaveImage {
public:
    // Creates the file empty (or empties it); nothing else is written yet.
    explicit TWaveImage(const std::filesystem::path& file);
    TWaveImage(const TWaveImage&) = delete;
    TWaveImage& operator=(const TWaveImage&) = delete;
    ~TWaveImage(); // closes the file with the sizes as last written

    // Makes the file consist of the header alone, with both size fields 0, ready for samples.
    void InitHeader(const WaveFormatEx& wfx);
    // Appends bytes of samples; data null appends that many zero bytes (silence).
    void Append(const void* data, std::size_t bytes);
    // Fills in both size fields from the file's current size and pushes everything to the
    // file. Safe to call any number of times; a later Append continues the data.
    void CorretHeader();
    // Size fields are refreshed (and the file flushed) whenever this many bytes have been
    // appended since the last refresh; 0 means only by CorretHeader.
    void setRefreshInterval(std::uint64_t bytes) { m_refreshInterval = bytes; }

    std::uint64_t size() const { return m_size; } // bytes in the file so far
    std::uint64_t dataBytes() const {
        return m_size > WaveHeaderSize ? m_size - WaveHeaderSize : 0;
    }

private:
    void writeAt(std::uint64_t offset, const void* data, std::size_t bytes);
    void open();

    std::filesystem::path m_file;
    std::ofstream m_out;
    std::uint64_t m_size = 0;
    std::uint64_t m_refreshInterval = 0;
    std::uint64_t m_sizeAtRefresh = 0;
    // Stream positions of the two size fields, taken while writing the header.
    std::uint32_t FTotalSizeOffset = WaveRiffSizeOffset;
    std::uint32_t FDataOffset = WaveDataSizeOffset;
};

} // namespace brelo
