#pragma once
#include "recording/RecordingEngine.h"
#include "support/TestEnv.h"

#include <vector>

namespace brelo::test {

// A host without a window: hands the engine the request the test has set and remembers the
// messages it would have shown.
class WindowlessHost : public RecorderHost {
public:
    RecordingRequest request;
    std::vector<QString> messages;

    RecordingRequest currentRequest() override { return request; }
    std::int64_t slowRate = 0; // what the engine asked to keep as the slow pixel rate
    std::int64_t slowPixelRate() override { return slowRate; }
    void keepSlowPixelRate(std::int64_t pixelsPerSecond) override { slowRate = pixelsPerSecond; }
    void stateChanged(const ControlState&) override {}
    void showMessage(MessageIcon, const QString& caption, const QString& text) override {
        messages.push_back(caption + ": " + text);
    }
};

// The recording engine running the scripted stand-in encoder, which BRELO_FAKE_MODE steers; it
// records into out without audio.
struct StandInRecorder {
    TempDir exe;
    TempDir data;
    TempDir out;
    WindowlessHost host;
    RecordingEngine engine{host, QString::fromStdString(data.path().string())};

    StandInRecorder() {
        installStandInEncoder(exe.path());
        const QString folder = QString::fromStdString(exe.path().string());
        engine.setEncoderProgram(EncoderProgram(folder, {folder}));
        engine.setCaptureDisplay(QStringLiteral(":0"));
        engine.setPiecesRoot(QString::fromStdString((data.path() / "pieces").string()));
        host.request.outputFolder = QString::fromStdString(out.path().string());
        // The stand-in grabs nothing; the whole desktop needs no monitor to be known. MKV is
        // final as the encoder leaves it: no second run of the stand-in at STOP.
        host.request.area = CaptureAreaChoice::AllMonitors;
        host.request.format = QStringLiteral("MKV");
        engine.endProbe();
    }
    ~StandInRecorder() { engine.shutdown(); }
};

} // namespace brelo::test
