/*
 * Measures a microphone's level through WASAPI. createSoundLevelMeter starts a WasapiLevelMeter
 * whose own thread opens the chosen capture endpoint in shared mode and starts it. Every 40 ms the
 * thread drains the waiting packets and passes each packet's loudest sample to notePeak. Any
 * failure goes to setError and ends the thread's work. The destructor sets the stop event and
 * joins the thread, and run releases every COM object that measure obtained, so none outlives its
 * thread.
 */
#include "platform/SoundLevel.h"
#include "platform/windows/CoreAudio.h"
#include "platform/windows/Win32Helpers.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

namespace brelo::platform {

namespace {

// The endpoint's name as the system shows it, which the microphone list's DirectShow names are
// made from.
constexpr PROPERTYKEY FriendlyNameKey = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// The captured packets are read this often, so that a peak arrives about as often as the Linux
// meter gets one from its server (25 a second); the engine's buffer holds several reads.
constexpr DWORD ReadEveryMs = 40;
// Requested of Initialize: one second is 25 reads at 40 ms.
constexpr REFERENCE_TIME BufferDuration = 10000000; // 1 s in 100-ns units

// How the mix format's samples are stored.
enum class Samples { Unknown, Float32, Int16, Int24, Int32 };

// The plain format tag decides first; an extensible format overrides it with its SubFormat GUID
// once cbSize covers the 22 extension bytes.
Samples samplesOf(const WAVEFORMATEX& format) {
    bool isFloat = format.wFormatTag == FormatIeeeFloat;
    bool isInteger = format.wFormatTag == FormatPcm;
    if (format.wFormatTag == FormatExtensible && format.cbSize >= 22) {
        const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        isFloat = IsEqualGUID(ext.SubFormat, SubtypeIeeeFloat);
        isInteger = IsEqualGUID(ext.SubFormat, SubtypePcm);
    }
    // Only 32-bit float is read; 64-bit float ends as Unknown because isInteger is false for it.
    if (isFloat && format.wBitsPerSample == 32)
        return Samples::Float32;
    if (!isInteger)
        return Samples::Unknown;
    // The container size decides: Int24 is packed in 3 bytes, and 24 valid bits stored in 32-bit
    // containers read as Int32.
    switch (format.wBitsPerSample) {
    case 16:
        return Samples::Int16;
    case 24:
        return Samples::Int24;
    case 32:
        return Samples::Int32;
    default:
        return Samples::Unknown;
    }
}

// The loudest sample of a packet, 0 to 1 (full scale; a float sample may go past it).
float loudestOf(const BYTE* data, std::size_t samples, Samples kind) {
    float loudest = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        float value = 0;
        switch (kind) {
        case Samples::Float32: {
            float f = 0;
            // memcpy reads each sample without assuming the buffer's alignment.
            std::memcpy(&f, data + i * 4, 4);
            value = std::fabs(f);
            break;
        }
        case Samples::Int16: {
            std::int16_t s = 0;
            std::memcpy(&s, data + i * 2, 2);
            // Dividing by 32768 maps -32768 to exactly 1 and 32767 to just under it.
            value = std::fabs(static_cast<float>(s)) / 32768.0f;
            break;
        }
        case Samples::Int24: {
            // The bytes are little-endian: 00 00 80 becomes 0x80000000, the arithmetic shift by 8
            // gives -8388608, and the division yields exactly 1.0.
            const BYTE* b = data + i * 3;
            // Sign-extended from the top byte.
            const std::int32_t s =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) << 8 |
                                          static_cast<std::uint32_t>(b[1]) << 16 |
                                          static_cast<std::uint32_t>(b[2]) << 24) >>
                8;
            value = std::fabs(static_cast<float>(s)) / 8388608.0f;
            break;
        }
        case Samples::Int32: {
            std::int32_t s = 0;
            std::memcpy(&s, data + i * 4, 4);
            value = std::fabs(static_cast<float>(s)) / 2147483648.0f;
            break;
        }
        // measure never starts reading with Unknown; were it given, each sample would count as 0.
        case Samples::Unknown:
            break;
        }
        loudest = std::max(loudest, value);
    }
    return loudest;
}

// A capture of the chosen recording endpoint in shared mode, beside any recording that uses it,
// whose packets are only looked at for their loudest sample. Everything Core Audio runs on the
// meter's own thread, in the multithreaded apartment.
class WasapiLevelMeter final : public SoundLevelMeterBase {
public:
    explicit WasapiLevelMeter(std::string device) : m_device(std::move(device)) {
        // Manual-reset, so once set it stays signalled for every wait the thread still makes.
        m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Without the event no thread starts, and the meter only reports the error.
        if (!m_stop) {
            setError("cannot start measuring the microphone");
            return;
        }
        // Started last, once m_device and m_stop are ready, because run uses both at once.
        m_thread = std::thread([this] { run(); });
    }

    ~WasapiLevelMeter() override {
        // Joinable only if the thread was started; setting the event ends the read loop within one
        // wait.
        if (m_thread.joinable()) {
            SetEvent(m_stop);
            m_thread.join();
        }
        if (m_stop)
            CloseHandle(m_stop);
    }

private:
    void run() {
        // Each thread enters COM itself; S_FALSE, when it had already entered, also succeeds and
        // is balanced by CoUninitialize too.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IMMDeviceEnumerator* enumerator = nullptr;
        IMMDevice* endpoint = nullptr;
        IAudioClient* client = nullptr;
        IAudioCaptureClient* capture = nullptr;
        WAVEFORMATEX* format = nullptr;
        // measure fills the references it receives, so whichever step fails, this one place frees
        // what was obtained.
        measure(enumerator, endpoint, client, capture, format);
        if (format)
            CoTaskMemFree(format);
        release(capture);
        release(client);
        release(endpoint);
        release(enumerator);
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    // Opens the endpoint and reads it until the meter goes; what it opened is released by run.
    void measure(IMMDeviceEnumerator*& enumerator, IMMDevice*& endpoint, IAudioClient*& client,
                 IAudioCaptureClient*& capture, WAVEFORMATEX*& format) {
        HRESULT hr =
            CoCreateInstance(ClsidMMDeviceEnumerator, nullptr, CLSCTX_ALL,
                             __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator));
        if (FAILED(hr)) {
            setError(failure("cannot list the recording devices", hr));
            return;
        }
        endpoint = findEndpoint(*enumerator);
        if (!endpoint) {
            setError("the microphone is not there");
            return;
        }
        hr = endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void**>(&client));
        if (SUCCEEDED(hr))
            hr = client->GetMixFormat(&format);
        if (FAILED(hr) || !format) {
            setError(failure("cannot open the microphone", hr));
            return;
        }
        const Samples kind = samplesOf(*format);
        if (kind == Samples::Unknown) {
            setError("the microphone's sample format cannot be measured");
            return;
        }
        // The container size in bytes: 16 bits give 2. The frame size passed below multiplies it
        // by the channel count, so stereo 4-byte floats make 8-byte frames.
        const std::size_t bytesPerSample = format->wBitsPerSample / 8;
        // Shared mode with the engine's own mix format, so no format conversion is requested.
        hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, BufferDuration, 0, format, nullptr);
        if (SUCCEEDED(hr))
            hr = client->GetService(__uuidof(IAudioCaptureClient),
                                    reinterpret_cast<void**>(&capture));
        if (SUCCEEDED(hr))
            hr = client->Start();
        if (FAILED(hr)) {
            setError(failure("cannot measure the microphone", hr));
            return;
        }
        // The wait is both the 40 ms pause and the stop check: a set event or a failed wait ends
        // the loop.
        while (WaitForSingleObject(m_stop, ReadEveryMs) == WAIT_TIMEOUT) {
            hr = readPackets(*capture, kind, bytesPerSample * format->nChannels, bytesPerSample);
            if (FAILED(hr)) {
                // A device that is unplugged or disabled invalidates the client and gets a plainer
                // message than other failures.
                setError(hr == AUDCLNT_E_DEVICE_INVALIDATED
                             ? std::string("the microphone has gone")
                             : failure("cannot measure the microphone", hr));
                break;
            }
        }
        // Reached only after Start succeeded, since every earlier failure returned before the
        // loop.
        client->Stop();
    }

    // Every packet that has arrived, its loudest sample raising the peak.
    HRESULT readPackets(IAudioCaptureClient& capture, Samples kind, std::size_t bytesPerFrame,
                        std::size_t bytesPerSample) {
        UINT32 waiting = 0;
        HRESULT hr = capture.GetNextPacketSize(&waiting);
        // Drains all waiting packets rather than one, so readings don't fall behind when several
        // arrive within 40 ms.
        while (SUCCEEDED(hr) && waiting != 0) {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            hr = capture.GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            if (FAILED(hr))
                return hr;
            // The silent flag means the data is to be taken as zeros, whatever the buffer holds.
            const float loudest =
                (flags & AUDCLNT_BUFFERFLAGS_SILENT) || !data
                    ? 0.0f
                    : loudestOf(data, frames * bytesPerFrame / bytesPerSample, kind);
            // Each GetBuffer must be released before the next; releasing all frames marks them
            // read.
            capture.ReleaseBuffer(frames);
            notePeak(loudest);
            hr = capture.GetNextPacketSize(&waiting);
        }
        return hr;
    }

    // The default recording endpoint, or the active one of that name: the microphone list
    // gives DirectShow's names, which are the endpoints' names, cut short on older systems.
    IMMDevice* findEndpoint(IMMDeviceEnumerator& enumerator) const {
        IMMDevice* found = nullptr;
        // An empty name means the system's default console capture endpoint.
        if (m_device.empty()) {
            enumerator.GetDefaultAudioEndpoint(eCapture, eConsole, &found);
            return found;
        }
        const std::wstring wanted = wideText(m_device);
        IMMDeviceCollection* endpoints = nullptr;
        UINT count = 0;
        if (FAILED(enumerator.EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &endpoints)) ||
            FAILED(endpoints->GetCount(&count))) {
            release(endpoints);
            return nullptr;
        }
        // An exact name ends the loop at once. Otherwise the first endpoint whose name begins with
        // the wanted one is kept, so a cut-short name such as "Microphone (USB Au" still finds
        // "Microphone (USB Audio Device)". Every other endpoint is released in the loop.
        IMMDevice* cutShort = nullptr;
        for (UINT i = 0; i < count && !found; ++i) {
            IMMDevice* endpoint = nullptr;
            if (FAILED(endpoints->Item(i, &endpoint)))
                continue;
            const std::wstring name = nameOf(*endpoint);
            if (name == wanted)
                found = endpoint;
            else if (!cutShort && !name.empty() && name.starts_with(wanted))
                cutShort = endpoint;
            else
                release(endpoint);
        }
        release(endpoints);
        // A prefix match kept earlier is released once an exact one turns up.
        if (found) {
            release(cutShort);
            return found;
        }
        return cutShort;
    }

    // Empty on any failure or when the value isn't a wide string; an empty name never equals the
    // non-empty wanted one and is skipped as a prefix candidate.
    static std::wstring nameOf(IMMDevice& endpoint) {
        IPropertyStore* properties = nullptr;
        if (FAILED(endpoint.OpenPropertyStore(STGM_READ, &properties)))
            return {};
        PROPVARIANT value;
        PropVariantInit(&value);
        std::wstring name;
        if (SUCCEEDED(properties->GetValue(FriendlyNameKey, &value)) && value.vt == VT_LPWSTR &&
            value.pwszVal)
            name = value.pwszVal;
        // PropVariantClear frees the store's string, so name must already hold its own copy.
        PropVariantClear(&value);
        release(properties);
        return name;
    }

    std::string m_device;
    HANDLE m_stop = nullptr;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<SoundLevelMeter> createSoundLevelMeter(const std::string& device) {
    return std::make_unique<WasapiLevelMeter>(device);
}

} // namespace brelo::platform
