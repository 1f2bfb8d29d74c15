#pragma once
#include "encoders/EncoderChoice.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace brelo {

class RecordingEngine;
class SettingsIni;

// Finds out which hardware encoders work by a short test capture with each, in candidate order,
// and then chooses the first one that works, or software encoding.
class EncoderProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxProbePasses = 2;

    EncoderProbe(RecordingEngine& engine, SettingsIni* settings, QObject* parent = nullptr);

    // The menu as the window shows it; changed by the click handlers and the probe.
    const EncoderMenuState& menu() const { return m_menu; }
    bool refreshEnabled() const { return m_refreshEnabled; }
    bool running() const;
    int passes() const { return m_ProbePasses; }
    int testRuns() const { return m_testRuns; }

    // Called when the menu or the refresh item changes.
    std::function<void()> onMenuChanged;
    // Writing the settings file failed; the window reports it.
    std::function<void(const QString& message)> onSettingsError;
    // Software encoding selects "MKV" in the format list without storing it.
    std::function<void()> onSoftwareSelected;
    // A test run that neither prints nor ends is ended after this time and counts as failed.
    void setTestTimeoutMs(int ms) { m_testTimeout.setInterval(ms); }

    // Ticks the stored encoder without running a handler or writing (start-up).
    void StartupTick();
    // Starts a probe pass ("Refresh Hardware Encodings").
    void RefreshHardwareEncodings1Click();
    // The click handlers of the seven encoder items.
    void SelectEncoder(EncoderChoice choice);
    void HardwareEncodingSifirla();

    void TimerTestHardwareTimer();

private:
    void DosCommandVideoTerminated();
    void verdict(bool failed);
    void changed();

    RecordingEngine& m_engine;
    SettingsIni* m_settings;
    EncoderMenuState m_menu;
    bool m_refreshEnabled = true;
    QTimer m_TimerTestHardware;
    QTimer m_testTimeout;

    bool m_ProbeFailed = true;
    int m_ProbeCandidate = 1;
    QString m_ProbeFile;
    int m_ProbeFailCount = 0;
    int m_ProbePasses = 0;
    int m_testRuns = 0;
};

} // namespace brelo
