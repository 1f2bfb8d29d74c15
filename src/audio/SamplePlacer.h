#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace brelo {

// Puts captured sound on the wall clock: each packet's samples go where its capture stamp says,
// not merely after the samples before it. A hole (lost packets, a device that was switched or
// stalled) becomes silence; sound stamped earlier than what is already written (an overlap) is
// dropped; and a device whose clock runs a little fast or slow is resampled gently, a fraction
// of a percent at most, so that sample time keeps following the wall clock without clicks.
// Works on interleaved 16-bit frames; the standard library only.
class SamplePlacer {
public:
    // Receives what goes into the file: frames of samples, or (data null) that many frames of
    // silence.
    using Output = std::function<void(const std::int16_t* data, std::size_t frames)>;

    SamplePlacer(std::uint32_t rate, std::uint16_t channels, Output output);

    // The first frame's wall-clock time (microseconds); the track starts there.
    void start(std::int64_t firstFrameUs) {
        m_firstUs = firstFrameUs;
        m_settledAt = m_written + static_cast<std::uint64_t>(SettleUs) * m_rate / 1000000;
    }
    // The first frame's time as the stamps of the first seconds tell it: a first packet stamped
    // late (its reader kept waiting, a device that stalled as it started) is found out by the
    // earlier stamps of the packets after it, and the whole track moves back.
    std::int64_t firstFrameUs() const { return m_firstUs; }
    // A packet of frames whose first frame was captured at stampUs (0: not known; it then
    // simply follows). data null: that many frames of silence as the device reported them.
    void place(const std::int16_t* data, std::size_t frames, std::int64_t stampUs);

    std::uint64_t framesWritten() const { return m_written; }
    // Where the next frame lands minus where the wall clock puts it, as last measured (µs).
    std::int64_t lastErrorUs() const { return m_lastErrorUs; }

    // A jump this large is a hole or an overlap, put right at once; below it the error is
    // taken as drift or jitter and corrected by resampling.
    static constexpr std::int64_t HoleUs = 150000;
    // The largest speed change of the resampling, and how long it takes to correct an error.
    static constexpr double MaxRatioChange = 0.02;
    static constexpr double CorrectionSeconds = 2.0;
    // For this long from the start an early stamp moves the track's start instead of being
    // put right by dropping or resampling sound.
    static constexpr std::int64_t SettleUs = 1000000;

private:
    void emit(const std::int16_t* data, std::size_t frames);
    void emitResampled(const std::int16_t* data, std::size_t frames, double ratio);

    std::uint32_t m_rate;
    std::uint16_t m_channels;
    Output m_output;
    std::int64_t m_firstUs = 0;
    std::uint64_t m_written = 0;
    std::uint64_t m_settledAt = 0; // frames written when the start stops moving
    std::int64_t m_lastErrorUs = 0;
    struct RecentError {
        std::int64_t errorUs;
        std::int64_t packetUs; // how much sound the packet held
    };
    std::deque<RecentError> m_recentErrors; // the last few packets' errors
    std::int64_t m_recentUs = 0;            // the sound they held together
    double m_carry = 0;                     // fractional frames of the resampling
    std::vector<std::int16_t> m_buffer;
};

} // namespace brelo
