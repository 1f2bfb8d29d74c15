#include "encoders/EncoderProbe.h"

#include "localisation/QtTranslate.h"
#include "recording/CaptureCommands.h"
#include "recording/OutputMonitor.h"
#include "recording/ProcessRunner.h"
#include "store/SettingsKeys.h"

#include <QFile>

namespace brelo {

namespace {

constexpr int TestDelayMs = 250;
constexpr int DefaultTestTimeoutMs = 15000;

std::size_t laneOf(int candidate) {
    return static_cast<std::size_t>(
        EncoderVendor(HardwareCandidates[static_cast<std::size_t>(candidate)]));
}

} // namespace

EncoderProbe::EncoderProbe(RecordingEngine& engine, SettingsIni* settings, QObject* parent)
    : QObject(parent), m_engine(engine), m_settings(settings) {
    m_TimerTestHardware.setSingleShot(true);
    connect(&m_TimerTestHardware, &QTimer::timeout, this, &EncoderProbe::TimerTestHardwareTimer);
    for (Lane& lane : m_lanes) {
        lane.runner = std::make_unique<ProcessRunner>();
        Lane* l = &lane;
        connect(lane.runner.get(), &ProcessRunner::OnNewLine, this,
                [this, l](const QString& line, OutputType) { testLine(*l, line); });
        connect(lane.runner.get(), &ProcessRunner::OnTerminated, this,
                [this, l] { testEnded(*l); });
        // A candidate whose encoder cannot even start fails like any other, silently.
        connect(lane.runner.get(), &ProcessRunner::OnExecuteError, this,
                [](const QString&, bool* handled) { *handled = true; });
        lane.timeout.setSingleShot(true);
        lane.timeout.setInterval(DefaultTestTimeoutMs);
        // A hung test run: end it; having printed no progress it counts as failed.
        connect(&lane.timeout, &QTimer::timeout, this, [l] {
            if (l->runner->IsRunning())
                l->runner->stop();
        });
    }
}

EncoderProbe::~EncoderProbe() {
    cancel();
}

bool EncoderProbe::busy() const {
    for (const Lane& lane : m_lanes) {
        if (lane.runner->IsRunning())
            return true;
    }
    return false;
}

void EncoderProbe::setTestTimeoutMs(int ms) {
    for (Lane& lane : m_lanes)
        lane.timeout.setInterval(ms);
}

void EncoderProbe::changed() {
    if (onMenuChanged)
        onMenuChanged();
}

void EncoderProbe::StartupTick() {
    const std::string stored =
        m_settings ? ReadSetting(*m_settings, Setting::HardwareEncoding) : "";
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
        // A failed write reaches the user through the store's reporter; the store keeps it.
        WriteSetting(*m_settings, Setting::HardwareEncoding, StoredEncoderValue(choice));
    }
    if (choice == EncoderChoice::Software && onSoftwareSelected)
        onSoftwareSelected();
    changed();
}

void EncoderProbe::RefreshHardwareEncodings1Click() {
    m_refreshEnabled = false;
    m_cancelled = false;
    m_engine.beginProbe();
    m_menu.enabled.fill(true);
    m_running = true;
    m_ProbeFailCount = 0;
    ++m_ProbePasses;
    m_regionReported = false;
    m_encoderPath = m_encoder.locate();

    for (Lane& lane : m_lanes) {
        lane.candidates.clear();
        lane.next = 0;
    }
    for (int i = 0; i < static_cast<int>(HardwareCandidates.size()); ++i) {
        const platform::GpuVendor vendor =
            EncoderVendor(HardwareCandidates[static_cast<std::size_t>(i)]);
        if (!m_devicePresent || m_devicePresent(vendor)) {
            m_lanes[laneOf(i)].candidates.push_back(i);
        } else {
            // No device, no encoder: failed without a test and without waiting for one.
            ++m_ProbeFailCount;
            m_menu.enabled[static_cast<std::size_t>(i)] = false;
        }
    }
    changed();
    const bool anyTest = m_ProbeFailCount < static_cast<int>(HardwareCandidates.size());
    m_TimerTestHardware.start(anyTest ? TestDelayMs : 0);
}

void EncoderProbe::TimerTestHardwareTimer() {
    m_TimerTestHardware.stop();
    bool anyRunning = false;
    for (Lane& lane : m_lanes)
        anyRunning = startNextTest(lane) || anyRunning;
    if (!anyRunning)
        finishPass();
}

bool EncoderProbe::startNextTest(Lane& lane) {
    while (lane.next < lane.candidates.size()) {
        lane.candidate = lane.candidates[lane.next++];
        lane.failed = true;
        VideoCommandInput in;
        const RecordingRequest request = m_engine.hostRequest();
        in.pointer = request.pointer;
        in.area = request.area;
        in.region = request.region;
        in.monitor = request.monitor;
        in.encoder = HardwareCandidates[static_cast<std::size_t>(lane.candidate)];
        in.x11Display = m_captureDisplay.toStdString();
        // A shared screen reaches the encoder as fed frames, of the area's size: the test feeds
        // it frames of its own rather than ask the desktop for its screen before any RECORD
        // (and a grab of the X server here would test a capture that is never used).
        if (m_engine.screenShared()) {
            // All monitors: their size is known once the desktop shares them; one stands in.
            CaptureRegion size = EvenCaptureSize(GrabbedRegion(request));
            if (size.Width <= 0 || size.Height <= 0)
                size = EvenCaptureSize(request.monitor);
            in.framePipe = FramePipeInput{static_cast<int>(size.Width),
                                          static_cast<int>(size.Height), "bgr0", true};
        }
        try {
            lane.file = freeTestFile();
            in.outputPath = lane.file.toStdString();
            QStringList argv;
            for (const std::string& arg : VideoCaptureCommand(in))
                argv << QString::fromStdString(arg);
            if (!m_encoderPath.isEmpty())
                argv[0] = m_encoderPath;
            lane.runner->setCommandLine(argv);
            lane.runner->Execute();
        } catch (const std::exception&) {
            // No test file name or no start: the candidate fails without a run.
            lane.file.clear();
            ++m_ProbeFailCount;
            m_menu.enabled[static_cast<std::size_t>(lane.candidate)] = false;
            lane.candidate = -1;
            continue;
        }
        ++m_testRuns;
        lane.timeout.start();
        return true;
    }
    lane.candidate = -1;
    return false;
}

// "test.mp4" in the data folder, or the first free "test (n).mp4": free on the disk and not
// given to a test run of another lane that has not written its file yet.
QString EncoderProbe::freeTestFile() const {
    const std::string base =
        VideoOutputPath(true, m_engine.dataFolder().toStdString(), "", "test", "");
    const std::size_t dot = base.rfind('.');
    for (int n = 1;; ++n) {
        const std::string name =
            n == 1 ? base : base.substr(0, dot) + " (" + std::to_string(n) + ")" + base.substr(dot);
        const QString file = QString::fromStdString(name);
        bool given = false;
        for (const Lane& lane : m_lanes)
            given = given || lane.file == file;
        if (!given && MakeUniqueFileName(name) == name)
            return file;
    }
}

void EncoderProbe::testLine(Lane& lane, const QString& line) {
    if (lane.candidate < 0)
        return;
    const VideoLineVerdict v = ClassifyVideoLine(line.toStdString());
    // Every progress line repeats the quit request; a later failure line overturns it.
    if (v.progress || v.conversionFailed) {
        lane.failed = v.conversionFailed;
        try {
            lane.runner->SendLine(QStringLiteral("q"), true);
        } catch (const RunnerError&) {
        }
    }
    if (v.regionInvalid)
        reportInvalidRegion();
}

void EncoderProbe::reportInvalidRegion() {
    // Every candidate fails alike on a region the screen does not hold: one message a pass.
    if (m_regionReported || !onMessage)
        return;
    m_regionReported = true;
    onMessage(MessageIcon::Error, TranslateQ("ERROR"),
              InvalidRegionMessage(GrabbedRegion(m_engine.hostRequest())));
}

void EncoderProbe::removeTestFile(Lane& lane) {
    if (!lane.file.isEmpty()) {
        QFile::remove(lane.file);
        lane.file.clear();
    }
}

void EncoderProbe::testEnded(Lane& lane) {
    lane.timeout.stop();
    removeTestFile(lane);
    if (m_cancelled || lane.candidate < 0 || !m_running) {
        lane.candidate = -1;
        return;
    }
    if (lane.failed) {
        ++m_ProbeFailCount;
        m_menu.enabled[static_cast<std::size_t>(lane.candidate)] = false;
    }
    changed();
    if (startNextTest(lane) || busy())
        return;
    finishPass();
}

void EncoderProbe::finishPass() {
    if (m_ProbeFailCount == static_cast<int>(HardwareCandidates.size()) &&
        m_ProbePasses < MaxProbePasses) {
        RefreshHardwareEncodings1Click();
        return;
    }
    m_running = false;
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

void EncoderProbe::cancel() {
    m_cancelled = true;
    m_TimerTestHardware.stop();
    for (Lane& lane : m_lanes) {
        lane.next = lane.candidates.size();
        lane.timeout.stop();
        if (lane.runner->IsRunning())
            lane.runner->stop();
        // An encoder still closing its file is cleaned up when its end is reported.
        if (!lane.runner->IsRunning())
            removeTestFile(lane);
    }
    m_running = false;
    m_engine.cancelProbe();
}

} // namespace brelo
