#include "audio/SamplePlacer.h"

#include <algorithm>
#include <cmath>

namespace brelo {

namespace {
// The packets of about the last third of a second of sound: a reader held up for that long in
// a row is rare, while a real hole is put right soon after it happened. Counted in sound, not
// in packets: a sink fed in small pieces hands its monitor's sound over in packets of a few
// frames, many of them stamped at once by one late read.
constexpr std::int64_t ErrorWindowUs = 300000;
} // namespace

SamplePlacer::SamplePlacer(std::uint32_t rate, std::uint16_t channels, Output output)
    : m_rate(std::max<std::uint32_t>(rate, 1)), m_channels(std::max<std::uint16_t>(channels, 1)),
      m_output(std::move(output)) {}

void SamplePlacer::emit(const std::int16_t* data, std::size_t frames) {
    if (frames == 0)
        return;
    m_output(data, frames);
    m_written += frames;
}

void SamplePlacer::place(const std::int16_t* data, std::size_t frames, std::int64_t stampUs) {
    if (frames == 0)
        return;
    if (stampUs == 0 || m_firstUs == 0) {
        emit(data, frames);
        return;
    }
    const std::int64_t expectedUs =
        m_firstUs + static_cast<std::int64_t>(m_written * 1000000 / m_rate);
    const std::int64_t errorUs = stampUs - expectedUs; // > 0: the file lags the clock
    if (errorUs < 0 && m_written < m_settledAt) {
        // Stamps are never early: the track began that much earlier than its first stamp said.
        m_firstUs += errorUs;
        m_lastErrorUs = 0;
        m_recentErrors.clear();
        m_recentUs = 0;
        emit(data, frames);
        return;
    }
    m_lastErrorUs = errorUs;

    // A stamp is never early, only late by however long its reader was kept waiting: the
    // smallest error of the last few packets is the truest.
    const auto packetUs = static_cast<std::int64_t>(frames * 1000000 / m_rate);
    m_recentErrors.push_back({errorUs, packetUs});
    m_recentUs += packetUs;
    while (m_recentErrors.size() > 1 &&
           m_recentUs - m_recentErrors.front().packetUs >= ErrorWindowUs) {
        m_recentUs -= m_recentErrors.front().packetUs;
        m_recentErrors.pop_front();
    }
    const std::int64_t estimateUs =
        std::min_element(
            m_recentErrors.begin(), m_recentErrors.end(),
            [](const RecentError& a, const RecentError& b) { return a.errorUs < b.errorUs; })
            ->errorUs;

    if (estimateUs > HoleUs) {
        // Nothing was captured for a while: that much silence puts what follows in place.
        emit(nullptr, static_cast<std::size_t>(estimateUs * m_rate / 1000000));
        m_recentErrors.clear();
        m_recentUs = 0;
        m_carry = 0;
        emit(data, frames);
        return;
    }
    if (estimateUs < -HoleUs) {
        // Sound from a moment that is already written: as much of it as overlaps goes.
        const auto overlap =
            std::min<std::size_t>(frames, static_cast<std::size_t>(-estimateUs * m_rate / 1000000));
        m_recentErrors.clear();
        m_recentUs = 0;
        m_carry = 0;
        emit(data ? data + overlap * m_channels : nullptr, frames - overlap);
        return;
    }
    const double ratio = 1.0 + std::clamp(static_cast<double>(estimateUs) / 1e6 / CorrectionSeconds,
                                          -MaxRatioChange, MaxRatioChange);
    emitResampled(data, frames, ratio);
}

void SamplePlacer::emitResampled(const std::int16_t* data, std::size_t frames, double ratio) {
    const double exact = static_cast<double>(frames) * ratio + m_carry;
    const auto out = static_cast<std::size_t>(std::max(0.0, std::floor(exact)));
    m_carry = exact - static_cast<double>(out);
    if (out == frames || frames < 2) {
        emit(data, frames);
        return;
    }
    if (!data) {
        emit(nullptr, out);
        return;
    }
    // Linear interpolation: a speed change of a fraction of a percent, inaudible as such.
    m_buffer.resize(out * m_channels);
    const double step =
        static_cast<double>(frames - 1) / static_cast<double>(std::max<std::size_t>(out - 1, 1));
    for (std::size_t i = 0; i < out; ++i) {
        const double x = static_cast<double>(i) * step;
        const auto k = std::min(static_cast<std::size_t>(x), frames - 2);
        const double f = x - static_cast<double>(k);
        for (std::size_t c = 0; c < m_channels; ++c) {
            const double a = data[k * m_channels + c];
            const double b = data[(k + 1) * m_channels + c];
            m_buffer[i * m_channels + c] = static_cast<std::int16_t>(std::lround(a + (b - a) * f));
        }
    }
    emit(m_buffer.data(), out);
}

} // namespace brelo
