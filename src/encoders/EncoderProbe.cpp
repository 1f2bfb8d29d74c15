#include "encoders/EncoderProbe.h"

#include "recording/ProcessRunner.h"
#include "recording/RecordingEngine.h"
#include "store/SettingsIni.h"

#include <QCoreApplication>
#include <QFile>

namespace brelo {

namespace {
constexpr int TestDelayMs = 250;
constexpr int DefaultTestTimeoutMs = 15000;
} // namespace

EncoderProbe::EncoderProbe(RecordingEngine& engine, SettingsIni* settings, QObject* parent)
    : QObject(parent), m_engine(engine), m_settings(settings) {
    m_TimerTestHardware.setInterval(TestDelayMs);
    connect(&m_TimerTestHardware, &QTimer::timeout, this, &EncoderProbe::TimerTestHardwareTimer);
    m_testTimeout.setSingleShot(true);
    m_testTimeout.setInterval(DefaultTestTimeoutMs);
    connect(&m_testTimeout, &QTimer::timeout, this, [this] {
        // A hung test run: end it; having printed no progress it counts as failed.
        if (m_engine.ProbeRunning && m_engine.videoRunner().IsRunning())
            m_engine.videoRunner().stop();
    });
    m_engine.onProbeVerdict = [this](bool failed) { verdict(failed); };
    m_engine.onProbeTestEnded = [this] { DosCommandVideoTerminated(); };
}

bool EncoderProbe::running() const {
    return m_engine.ProbeRunning;
}

void EncoderProbe::changed() {
    if (onMenuChanged)
        onMenuChanged();
}

void EncoderProbe::StartupTick() {
    const std::string stored =
        m_settings ? m_settings->ReadString(SettingsSection, "HardwareEncoding", "") : "";
    m_menu.ticked = EncoderFromStoredValue(stored).value_or(EncoderChoice::Software);
    changed();
}

void EncoderProbe::HardwareEncodingSifirla() {
    // Nothing ticked; the caller ticks one item right after.
    m_menu.ticked = EncoderChoice::Software;
}

void EncoderProbe::SelectEncoder(EncoderChoice choice) {
    HardwareEncodingSifirla();
    m_menu.ticked = choice;
    if (m_settings) {
        m_settings->WriteString(SettingsSection, "HardwareEncoding", StoredEncoderValue(choice));
        try {
            m_settings->UpdateFile();
        } catch (const SettingsWriteError& e) {
            // The store keeps the choice; the next successful write brings the file up to date.
            if (onSettingsError)
                onSettingsError(QString::fromStdString(e.what()));
        }
    }
    if (choice == EncoderChoice::Software && onSoftwareSelected)
        onSoftwareSelected();
    changed();
}

void EncoderProbe::RefreshHardwareEncodings1Click() {
    m_refreshEnabled = false;
    m_engine.beginProbe();
    m_menu.enabled.fill(true);
    m_engine.ProbeRunning = true;
    m_ProbeFailCount = 0;
    ++m_ProbePasses;
    m_ProbeCandidate = 1;
    changed();
    m_TimerTestHardware.start();
}

void EncoderProbe::TimerTestHardwareTimer() {
    m_TimerTestHardware.stop();
    const EncoderChoice candidate =
        HardwareCandidates[static_cast<std::size_t>(m_ProbeCandidate - 1)];
    SelectEncoder(candidate);
    m_ProbeFailed = true;
    QCoreApplication::processEvents();

    RecordingRequest request = m_engine.hostRequest();
    request.encoder = candidate;
    m_engine.probeRequest = request;
    ++m_testRuns;
    try {
        m_ProbeFile = m_engine.VideoKaydiBasla(QStringLiteral("test"));
        m_testTimeout.start();
    } catch (const std::exception&) {
        // The runner refused to start: no end will be reported, so end the test here.
        m_ProbeFile.clear();
        QTimer::singleShot(0, this, &EncoderProbe::DosCommandVideoTerminated);
    }
}

void EncoderProbe::verdict(bool failed) {
    m_ProbeFailed = failed;
    m_engine.VideoKaydiBitir();
}

void EncoderProbe::DosCommandVideoTerminated() {
    if (!m_engine.ProbeRunning)
        return;
    m_testTimeout.stop();
    if (m_ProbeFailed) {
        ++m_ProbeFailCount;
        m_menu.enabled[static_cast<std::size_t>(m_ProbeCandidate - 1)] = false;
    }
    if (!m_ProbeFile.isEmpty()) {
        QFile::remove(m_ProbeFile);
        m_ProbeFile.clear();
    }
    changed();
    if (m_ProbeCandidate < 6) {
        ++m_ProbeCandidate;
        m_TimerTestHardware.start();
        return;
    }
    if (m_ProbeFailCount == 6 && m_ProbePasses < MaxProbePasses) {
        RefreshHardwareEncodings1Click();
        return;
    }
    m_engine.ProbeRunning = false;
    m_engine.endProbe();
    EncoderChoice chosen = EncoderChoice::Software;
    for (std::size_t i = 0; i < HardwareCandidates.size(); ++i) {
        if (m_menu.enabled[i]) {
            chosen = HardwareCandidates[i];
            break;
        }
    }
    SelectEncoder(chosen);
    m_refreshEnabled = true;
    changed();
}

} // namespace brelo
