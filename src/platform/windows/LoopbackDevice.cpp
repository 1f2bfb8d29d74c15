/*
 * Captures sound through Core Audio, either what a playback device renders (loopback) or what a
 * recording device hears, as 16-bit PCM. open resolves the endpoint, rewrites the engine's mix
 * format in place to 16-bit samples, initialises and starts the client and, for loopback, starts
 * looping a silent sound. capture then waits on the wake event or the poll interval and hands each
 * pending packet to the sink with a wall-clock timestamp; drain reads what is left.
 */
#include "platform/LoopbackDevice.h"
#include "platform/MixFormat.h"
#include "platform/windows/CoreAudio.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace brelo::platform {

namespace {

// One second, in the audio engine's 100-nanosecond units.
constexpr REFERENCE_TIME BufferDuration = 10000000;

// One second of silence as a complete RIFF/WAVE file (PCM, one channel, 44100 samples per
// second, 16 bits), the sound that is looped while capturing: Windows' loopback delivers no
// packets while nothing plays, and with it the track keeps advancing.
const std::vector<std::uint8_t>& silenceImage() {
    // Built once and kept for the process's life, so the pointer handed to the asynchronous,
    // looping PlaySoundW stays valid.
    static const std::vector<std::uint8_t> image = [] {
        // dataBytes is 44100 samples of 2 bytes, 88200, so the whole file is 88244 bytes with its
        // 44-byte header.
        constexpr std::uint32_t rate = 44100, dataBytes = rate * 2;
        std::vector<std::uint8_t> bytes(44 + dataBytes, 0);
        // Writes value little-endian in width bytes, as RIFF requires.
        auto put = [&bytes](std::size_t at, std::uint32_t value, int width) {
            for (int i = 0; i < width; ++i)
                bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
        };
        std::memcpy(&bytes[0], "RIFF", 4);
        // The RIFF size counts everything after its first 8 bytes: 88236.
        put(4, static_cast<std::uint32_t>(bytes.size() - 8), 4);
        std::memcpy(&bytes[8], "WAVEfmt ", 8);
        put(16, 16, 4);
        put(20, FormatPcm, 2);
        put(22, 1, 2);
        put(24, rate, 4);
        // Bytes per second is the rate times the 2-byte block, 88200; the block align written next
        // is 2.
        put(28, rate * 2, 4);
        put(32, 2, 2);
        put(34, 16, 2);
        std::memcpy(&bytes[36], "data", 4);
        put(40, dataBytes, 4);
        return bytes;
    }();
    return image;
}

// FILETIME counts 100-ns ticks since 1601; subtracting the 1970 offset and dividing by 10 gives
// microseconds since 1970.
std::int64_t wallClockNowUs() {
    FILETIME ft{};
    GetSystemTimePreciseAsFileTime(&ft);
    const std::int64_t since1601 =
        (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    constexpr std::int64_t From1601To1970 = 116444736000000000LL; // in 100 ns
    return (since1601 - From1601To1970) / 10;
}

// The wall-clock time of a performance-counter position given in 100-ns units.
std::int64_t wallClockOfCounterUs(UINT64 position100ns) {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // 0 stands for no timestamp: no usable counter, or the engine gave no position.
    if (frequency.QuadPart <= 0 || position100ns == 0)
        return 0;
    // Splits the ticks into whole seconds and remainder so multiplying by a million cannot
    // overflow; e.g. 25,000,000 ticks at 10 MHz gives 2,000,000 + 500,000 = 2,500,000 µs.
    const std::int64_t nowUs = now.QuadPart / frequency.QuadPart * 1000000 +
                               now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
    // The packet's age is the counter's now minus its position; the wall clock now minus that age
    // dates the packet.
    return wallClockNowUs() - (nowUs - static_cast<std::int64_t>(position100ns / 10));
}

// Core Audio in shared mode: the default render endpoint through loopback, or the default
// capture endpoint, asked for 16-bit integer PCM at the mix format's rate, channels and channel
// mask. Everything runs on the capture thread, which joins a single-threaded apartment.
class WasapiLoopback final : public LoopbackDevice {
public:
    WasapiLoopback(bool loopback, std::string device)
        : m_loopback(loopback), m_deviceId(std::move(device)) {
        // Auto-reset: one wakeUp releases one wait, and a wake set before the wait is not lost. If
        // creation fails, capture falls back to Sleep.
        m_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~WasapiLoopback() override;

    bool open(WaveFormatEx& format, std::string& error) override;
    bool capture(const PacketSink& sink, std::string& error) override;
    void drain(const PacketSink& sink) override;
    void wakeUp() override {
        if (m_wake)
            SetEvent(m_wake);
    }

private:
    bool readPackets(const PacketSink& sink, std::string& error);

    bool m_loopback;
    std::string m_deviceId; // UTF-8; empty: the default endpoint
    HANDLE m_wake = nullptr;
    // Set only when CoInitializeEx succeeded, so the destructor balances it with one
    // CoUninitialize.
    bool m_comReady = false;
    bool m_started = false;
    bool m_silencePlaying = false;
    IMMDeviceEnumerator* m_enumerator = nullptr;
    IMMDevice* m_device = nullptr;
    IAudioClient* m_client = nullptr;
    IAudioCaptureClient* m_capture = nullptr;
    // Allocated by GetMixFormat and freed with CoTaskMemFree; open rewrites it in place and
    // requests it as the stream's format.
    WAVEFORMATEX* m_mixFormat = nullptr;
    UINT32 m_bytesPerFrame = 0;
    DWORD m_pollMs = 0;
};

// Stops the silent sound and the stream, releases the interfaces, and uninitialises COM last, once
// no COM object is left.
WasapiLoopback::~WasapiLoopback() {
    if (m_silencePlaying)
        PlaySoundW(nullptr, nullptr, 0);
    if (m_started)
        m_client->Stop();
    release(m_capture);
    release(m_client);
    release(m_device);
    release(m_enumerator);
    if (m_mixFormat)
        CoTaskMemFree(m_mixFormat);
    if (m_wake)
        CloseHandle(m_wake);
    if (m_comReady)
        CoUninitialize();
}

bool WasapiLoopback::open(WaveFormatEx& format, std::string& error) {
    // A failure here does not stop open: it goes on to create the enumerator, and only m_comReady
    // records whether to uninitialise.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_comReady = SUCCEEDED(hr); // S_FALSE too: balanced by one CoUninitialize
    hr = CoCreateInstance(ClsidMMDeviceEnumerator, nullptr, CLSCTX_ALL,
                          __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&m_enumerator));
    if (FAILED(hr)) {
        error = failure("cannot create the audio device enumerator", hr);
        return false;
    }
    // The eConsole role picks the default device for general sound, render for loopback and
    // capture otherwise.
    if (m_deviceId.empty()) {
        hr = m_enumerator->GetDefaultAudioEndpoint(m_loopback ? eRender : eCapture, eConsole,
                                                   &m_device);
    } else {
        // The first call sizes, the second converts; n counts the terminating null too, so the
        // wide string has room for it.
        const int n = MultiByteToWideChar(CP_UTF8, 0, m_deviceId.c_str(), -1, nullptr, 0);
        std::wstring id(n > 0 ? n : 1, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, m_deviceId.c_str(), -1, id.data(), n);
        hr = m_enumerator->GetDevice(id.c_str(), &m_device);
    }
    if (FAILED(hr)) {
        // The message is chosen by case: a named device, or the default playback or recording
        // endpoint.
        error = failure(!m_deviceId.empty() ? "the chosen sound device is not there"
                        : m_loopback        ? "there is no default playback device"
                                            : "there is no default recording device",
                        hr);
        return false;
    }
    hr = m_device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                            reinterpret_cast<void**>(&m_client));
    if (FAILED(hr)) {
        error = failure("cannot activate an audio client", hr);
        return false;
    }
    hr = m_client->GetMixFormat(&m_mixFormat);
    if (FAILED(hr) || !m_mixFormat) {
        error = failure("cannot get the device's mix format", hr);
        return false;
    }

    // The mix format with its samples made 16-bit integers; rate, channels and mask stay.
    WAVEFORMATEX* wfx = m_mixFormat;
    // A cbSize of at least 22 means the extensible tail (valid bits, channel mask, subformat)
    // follows, so the cast is backed by memory.
    auto* ext = wfx->wFormatTag == FormatExtensible && wfx->cbSize >= 22
                    ? reinterpret_cast<WAVEFORMATEXTENSIBLE*>(wfx)
                    : nullptr;
    // The plain fields are copied as they are; subFormat and valid bits come only from the
    // extensible tail.
    MixFormat mix{{wfx->wFormatTag, wfx->nChannels, wfx->nSamplesPerSec, wfx->nAvgBytesPerSec,
                   wfx->nBlockAlign, wfx->wBitsPerSample, wfx->cbSize}};
    if (ext) {
        mix.subFormat = IsEqualGUID(ext->SubFormat, SubtypeIeeeFloat) ? SubFormat::IeeeFloat
                        : IsEqualGUID(ext->SubFormat, SubtypePcm)     ? SubFormat::Pcm
                                                                      : SubFormat::Other;
        mix.validBitsPerSample = ext->Samples.wValidBitsPerSample;
    }
    // When the conversion is refused, open fails here, before any client is initialised.
    if (!MakeSixteenBitPcm(mix)) {
        error = "the device's mix format is not floating point";
        return false;
    }
    // The converted values go back into the engine's own buffer, so the extensible layout and its
    // channel mask stay in the request.
    wfx->wFormatTag = mix.wfx.formatTag;
    wfx->wBitsPerSample = mix.wfx.bitsPerSample;
    wfx->nBlockAlign = mix.wfx.blockAlign;
    wfx->nAvgBytesPerSec = mix.wfx.avgBytesPerSec;
    if (ext) {
        ext->SubFormat = SubtypePcm;
        ext->Samples.wValidBitsPerSample = mix.validBitsPerSample;
    }

    WAVEFORMATEX* closest = nullptr;
    // Only S_OK counts: S_FALSE with a closest match is refused too, and the suggested format is
    // freed unused.
    hr = m_client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, wfx, &closest);
    if (closest)
        CoTaskMemFree(closest);
    if (hr != S_OK) {
        error = failure("the device does not take 16-bit samples", hr);
        return false;
    }
    // For example 16 bits and 2 channels make 4 bytes a frame, which turns packet frame counts
    // into byte sizes.
    m_bytesPerFrame = wfx->wBitsPerSample * wfx->nChannels / 8;

    // The loopback flag makes a render endpoint deliver what it plays; the buffer asked for is one
    // second, and the periodicity is 0 as shared mode requires.
    hr = m_client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                              m_loopback ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0, BufferDuration, 0, wfx,
                              nullptr);
    if (FAILED(hr)) {
        error = failure("cannot initialise the audio client", hr);
        return false;
    }
    UINT32 bufferFrames = 0;
    // The buffer may differ from the size asked for; its actual frame count sets the poll
    // interval.
    hr = m_client->GetBufferSize(&bufferFrames);
    if (SUCCEEDED(hr))
        hr = m_client->GetService(__uuidof(IAudioCaptureClient),
                                  reinterpret_cast<void**>(&m_capture));
    if (FAILED(hr)) {
        error = failure("cannot get the capture service", hr);
        return false;
    }
    // Half the buffer's duration, so that it is read twice before it could fill up.
    m_pollMs = static_cast<DWORD>(static_cast<std::uint64_t>(bufferFrames) * 1000 /
                                  (wfx->nSamplesPerSec ? wfx->nSamplesPerSec : 1) / 2);
    // The poll interval is known by now: e.g. 48000 buffer frames at 48000 Hz give 48000 × 1000 /
    // 48000 / 2 = 500 ms between reads.
    hr = m_client->Start();
    if (FAILED(hr)) {
        error = failure("cannot start the capture", hr);
        return false;
    }
    // From here on the destructor must Stop the client.
    m_started = true;

    // Loopback only. A failed PlaySoundW is not an error; it only leaves m_silencePlaying false.
    if (m_loopback) {
        const auto& silence = silenceImage();
        m_silencePlaying = PlaySoundW(reinterpret_cast<LPCWSTR>(silence.data()), nullptr,
                                      SND_MEMORY | SND_ASYNC | SND_LOOP | SND_NODEFAULT);
    }

    // The caller gets the converted format, the one the client was initialised with.
    format.formatTag = wfx->wFormatTag;
    format.channels = wfx->nChannels;
    format.samplesPerSec = wfx->nSamplesPerSec;
    format.avgBytesPerSec = wfx->nAvgBytesPerSec;
    format.blockAlign = wfx->nBlockAlign;
    format.bitsPerSample = wfx->wBitsPerSample;
    format.extraSize = wfx->cbSize;
    return true;
}

// Reads packets until the engine reports none pending, and returns false at the first failed call.
bool WasapiLoopback::readPackets(const PacketSink& sink, std::string& error) {
    UINT32 packetFrames = 0;
    HRESULT hr = m_capture->GetNextPacketSize(&packetFrames);
    while (SUCCEEDED(hr) && packetFrames != 0) {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 counterPosition = 0;
        // counterPosition is the performance-counter time of the packet's first frame, in 100-ns
        // units.
        hr = m_capture->GetBuffer(&data, &frames, &flags, nullptr, &counterPosition);
        if (FAILED(hr)) {
            error = failure("cannot get the captured packet", hr);
            return false;
        }
        // The buffer goes back to the engine however the packet is handled.
        struct Releaser {
            IAudioCaptureClient* capture;
            UINT32 frames;
            ~Releaser() { capture->ReleaseBuffer(frames); }
        } releaser{m_capture, frames};
        // Silent packets reach the sink with null data but their full byte size, so the track
        // keeps its length.
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT)
            data = nullptr;
        // The data pointer is valid only until the buffer is released, so a sink that keeps the
        // samples must copy them.
        sink(SoundPacket{data, static_cast<std::size_t>(frames) * m_bytesPerFrame,
                         wallClockOfCounterUs(counterPosition)});
        hr = m_capture->GetNextPacketSize(&packetFrames);
    }
    if (FAILED(hr)) {
        error = failure("cannot get the next packet's size", hr);
        return false;
    }
    return true;
}

// Waits up to m_pollMs, or less when wakeUp signals, then reads; the wait's result is not checked,
// so a wake and a timeout both lead to a read.
bool WasapiLoopback::capture(const PacketSink& sink, std::string& error) {
    if (m_wake)
        WaitForSingleObject(m_wake, m_pollMs);
    else
        Sleep(m_pollMs);
    return readPackets(sink, error);
}

// Reads whatever is still queued and drops any error.
void WasapiLoopback::drain(const PacketSink& sink) {
    std::string ignored;
    readPackets(sink, ignored);
}

} // namespace

// Only constructs the device. open must succeed on the capture thread before capture or drain,
// which use the client it creates.
std::unique_ptr<LoopbackDevice> createLoopbackDevice(bool loopback, const std::string& device) {
    return std::make_unique<WasapiLoopback>(loopback, device);
}

std::string soundServerProblem() {
    // The audio service is part of the system; a missing device is found when it is opened.
    return {};
}

} // namespace brelo::platform
