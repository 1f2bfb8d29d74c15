#include "audio/InputRecordThread.h"

#include "audio/SamplePlacer.h"
#include "audio/WaveUtils.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace brelo {

namespace {

std::int64_t wallClockNowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// A first packet stamped later than this after the start is taken as a clock that jumped
// rather than a device that was late, and is not padded.
constexpr std::int64_t MaxLeadInUs = 5000000;

} // namespace

TInputRecordThread::TInputRecordThread(std::filesystem::path wavFile)
    : m_wavFile(std::move(wavFile)) {}

TInputRecordThread::~TInputRecordThread() {
    Terminate();
    WaitFor();
}

void TInputRecordThread::Start(std::function<void()> onTerminate) {
    if (m_thread.joinable())
        return; // one capture per object
    m_onTerminate = std::move(onTerminate);
    m_thread = std::thread([this] {
        Execute();
        if (m_onTerminate)
            m_onTerminate();
    });
}

void TInputRecordThread::Terminate() {
    m_terminated = true;
    std::lock_guard lock(m_mutex);
    if (m_device)
        m_device->wakeUp();
}

void TInputRecordThread::WaitFor() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

platform::WaveFormatEx TInputRecordThread::format() const {
    std::lock_guard lock(m_mutex);
    return m_format;
}

std::string TInputRecordThread::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void TInputRecordThread::fail(const std::string& why) {
    std::lock_guard lock(m_mutex);
    if (m_error.empty())
        m_error = why;
}

void TInputRecordThread::Execute() {
    std::unique_ptr<TWaveImage> wave;
    try {
        // Created at once, so that a capture that never begins still leaves its (empty) piece.
        wave = std::make_unique<TWaveImage>(m_wavFile);
    } catch (const std::exception&) {
        fail("cannot create " + m_wavFile.string());
        return;
    }

    std::unique_ptr<platform::LoopbackDevice> device =
        platform::createLoopbackDevice(FLoopback, m_deviceName);
    platform::WaveFormatEx format;
    std::string why;
    if (!device || !device->open(format, why)) {
        fail(why.empty() ? "no sound device" : why);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_device = device.get();
        m_format = format;
    }

    // The track starts when the capture began. A device whose first packet comes from later
    // (an idle PulseAudio null sink has rendered up to two seconds ahead, and its monitor
    // delivers nothing until real time has caught up) gets that gap as leading silence, so
    // the file covers the whole capture and its first sample still has a true time.
    const std::int64_t capturingSinceUs = wallClockNowUs();
    const std::uint16_t blockAlign = std::max<std::uint16_t>(format.blockAlign, 1);
    // After the first packet every packet goes where its stamp says (see SamplePlacer).
    SamplePlacer placer(format.samplesPerSec, format.channels,
                        [&](const std::int16_t* data, std::size_t frames) {
                            wave->Append(data, frames * blockAlign);
                            m_capturedBytes += frames * blockAlign;
                        });
    const auto write = [&](const platform::SoundPacket& packet) {
        if (packet.bytes == 0)
            return;
        const std::size_t frames = packet.bytes / blockAlign;
        const auto* samples = reinterpret_cast<const std::int16_t*>(packet.data);
        if (m_firstSampleUs.load() == 0) {
            const std::uint32_t rate = std::max<std::uint32_t>(format.samplesPerSec, 1);
            std::int64_t stampUs = packet.wallClockUs;
            if (stampUs == 0) {
                // Without the device's own stamp the packet's first frame is as old as it.
                stampUs = wallClockNowUs() - static_cast<std::int64_t>(frames * 1000000 / rate);
            }
            const std::int64_t gapUs = stampUs - capturingSinceUs;
            if (gapUs > 0 && gapUs <= MaxLeadInUs) {
                const auto lead = static_cast<std::uint64_t>(gapUs) * rate / 1000000;
                placer.place(nullptr, lead, 0);
                stampUs -= static_cast<std::int64_t>(lead * 1000000 / rate);
            }
            m_firstSampleUs = stampUs;
            placer.start(stampUs);
            placer.place(samples, frames, 0);
            return;
        }
        placer.place(samples, frames, packet.wallClockUs);
        m_firstSampleUs = placer.firstFrameUs();
    };

    try {
        wave->InitHeader(format);
        // A program that dies loses at most about a second of the track.
        wave->setRefreshInterval(format.avgBytesPerSec);
        bool broken = false;
        while (!m_terminated) {
            if (!device->capture(write, why)) {
                fail(why);
                broken = true;
                break;
            }
        }
        if (!broken)
            device->drain(write);
        wave->CorretHeader();
    } catch (const std::exception& e) {
        fail(std::string("cannot write the sound file: ") + e.what());
        try {
            wave->CorretHeader(); // what reached the file stays playable
        } catch (const std::exception&) {
        }
    }

    {
        std::lock_guard lock(m_mutex);
        m_device = nullptr;
    }
    device.reset();
    wave.reset();
}

} // namespace brelo
