#pragma once
#include "encoders/EncoderChoice.h"
#include "recording/EncoderProgram.h"
#include "recording/RecordingEngine.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace brelo {

class ProcessRunner;
class SettingsIni;

// Finds out which hardware encoders work by a short test capture with each, and then chooses
// the first one in candidate order that works, or software encoding.
//
// The probe runs its own encoders. A vendor whose device is plainly absent is not tried at
// all: its candidates fail at once. The vendors that remain are tried side by side, each
// vendor's candidates one after the other, since a driver may allow only a few encoding
// sessions at a time. The verdict on each candidate is what it was when all ran in a row: a
// progress line makes it work, a later "Conversion failed!" or an end without progress makes
// it fail. While it runs, RECORD stays disabled and the engine's ticks stay idle.
class EncoderProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxProbePasses = 2;
    // Whether a vendor's device is there at all.
    using DevicePresence = std::function<bool(platform::GpuVendor)>;

    EncoderProbe(RecordingEngine& engine, SettingsIni* settings, QObject* parent = nullptr);
    ~EncoderProbe() override; // ends test runs still under way and removes their files

    // What the test captures need: the encoder program, the display to grab (Linux) and the
    // device check (default: every device counts as present).
    void setEncoderProgram(EncoderProgram program) { m_encoder = std::move(program); }
    void setCaptureDisplay(const QString& display) { m_captureDisplay = display; }
    void setDevicePresence(DevicePresence present) { m_devicePresent = std::move(present); }

    // The menu as the window shows it; changed by the click handlers and the probe.
    const EncoderMenuState& menu() const { return m_menu; }
    bool refreshEnabled() const { return m_refreshEnabled; }
    bool running() const { return m_running; }
    // A test encoder is still running (also after cancel, until it has ended).
    bool busy() const;
    int passes() const { return m_ProbePasses; }
    int testRuns() const { return m_testRuns; }

    // Called when the menu or the refresh item changes.
    std::function<void()> onMenuChanged;
    // Software encoding selects "MKV" in the format list without storing it.
    std::function<void()> onSoftwareSelected;
    // A message for the user (an invalid capture region, once a pass).
    std::function<void(MessageIcon icon, const QString& caption, const QString& text)> onMessage;
    // A test run that neither prints nor ends is ended after this time and counts as failed.
    void setTestTimeoutMs(int ms);

    // Ticks the stored encoder without running a handler or writing (start-up).
    void StartupTick();
    // Starts a probe pass ("Refresh Hardware Encodings").
    void RefreshHardwareEncodings1Click();
    // The click handlers of the seven encoder items.
    void SelectEncoder(EncoderChoice choice);
    void HardwareEncodingSifirla();

    // Starts the pass's test runs once the short delay after the pass start has passed.
    void TimerTestHardwareTimer();

    // Abandons a pass: ends its test runs, removes their files, and chooses and stores nothing.
    // The program is going away (a restart, or the window's end).
    void cancel();

private:
    // One vendor's candidates, tested one after the other on the lane's own runner.
    struct Lane {
        std::vector<int> candidates; // indices 0..5, in candidate order
        std::size_t next = 0;
        int candidate = -1; // under test, -1 when idle
        bool failed = true; // verdict on the current test run
        QString file;       // output of the current test run
        std::unique_ptr<ProcessRunner> runner;
        QTimer timeout;
    };

    bool startNextTest(Lane& lane);
    void testLine(Lane& lane, const QString& line);
    void testEnded(Lane& lane);
    void finishPass();
    void removeTestFile(Lane& lane);
    QString freeTestFile() const;
    void reportInvalidRegion();
    void changed();

    RecordingEngine& m_engine;
    SettingsIni* m_settings;
    EncoderProgram m_encoder;
    QString m_encoderPath;
    QString m_captureDisplay;
    DevicePresence m_devicePresent;
    EncoderMenuState m_menu;
    bool m_refreshEnabled = true;
    QTimer m_TimerTestHardware;
    std::array<Lane, 3> m_lanes; // by vendor: AMD, Intel, NVIDIA

    int m_ProbeFailCount = 0;
    int m_ProbePasses = 0;
    int m_testRuns = 0;
    bool m_cancelled = false;
    bool m_running = false; // a pass runs; RECORD waits for its choice
    bool m_regionReported = false;
};

} // namespace brelo
