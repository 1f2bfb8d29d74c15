// The window program as a native Wayland client (tools/with-wayland.sh), recording the screen
// that the desktop shares, with RECORD and STOP.
#include "recording/ProcessRunner.h"
#include "ui/UiTestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>

using namespace brelo;
using namespace brelo::test;

namespace {

TEST(WaylandWindow, RecordAndStopRecordTheSharedScreenAndKeepItsToken) {
    ASSERT_EQ(QGuiApplication::platformName(), "wayland") << "runs inside tools/with-wayland.sh";
    const Rgb colour = parseColour(qEnvironmentVariable("BRELO_WAYLAND_COLOUR"));
    ASSERT_TRUE(colour.valid());
    ExeFolder exe;
    TempDir out;
    auto form = std::make_unique<TAppForm>(exe.windowOptions());
    ModalCatcher modals([&] { return form.get(); });
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    control<QLineEdit>(form.get(), "Edit1")->setText(QString::fromStdString(out.path().string()));
    control<QComboBox>(form.get(), "ComboBox1")->setCurrentIndex(0); // MP4
    const auto idle = [&] {
        return !form->root().engine().busy() &&
               control<QPushButton>(form.get(), "ButtonRecord")->isEnabled();
    };
    ASSERT_TRUE(waitFor(idle, 20000));

    // The second recording hands the desktop the token that the first one kept.
    for (const char* name : {"output.mp4", "output (2).mp4"}) {
        SCOPED_TRACE(name);
        bool frameSeen = false;
        double encodedSeconds = 0; // as the encoder's progress says
        QObject watch;
        QObject::connect(
            &form->root().engine().videoRunner(), &ProcessRunner::OnNewLine, &watch,
            [&](const QString& line, OutputType) {
                static const QRegularExpression time(R"(time=(\d+):(\d+):(\d+(\.\d+)?))");
                if (!line.startsWith("frame="))
                    return;
                frameSeen = true;
                if (const auto m = time.match(line); m.hasMatch())
                    encodedSeconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 +
                                     m.captured(3).toDouble();
            });
        QTest::mouseClick(control<QPushButton>(form.get(), "ButtonRecord"), Qt::LeftButton);
        ASSERT_TRUE(control<QPushButton>(form.get(), "ButtonStop")->isEnabled())
            << (modals.seen().empty() ? std::string() : modals.seen().back().text.toStdString());
        ASSERT_TRUE(waitFor([&] { return frameSeen; }, 20000));
        QElapsedTimer recording;
        recording.start();
        ASSERT_TRUE(waitFor([&] { return encodedSeconds >= 3.0; }, 23000));
        const double recordedSeconds = static_cast<double>(recording.elapsed()) / 1000.0;
        QTest::mouseClick(control<QPushButton>(form.get(), "ButtonStop"), Qt::LeftButton);
        ASSERT_TRUE(waitFor(idle, 20000));
        EXPECT_TRUE(modals.seen().empty()) << modals.seen().back().text.toStdString();

        const MediaInfo m = probeMedia(out.path() / name);
        ASSERT_TRUE(m.ok) << m.error.toStdString();
        EXPECT_EQ(m.width, 1280);
        EXPECT_EQ(m.height, 720);
        // From the first frame to STOP, give or take the encoder's progress lines.
        EXPECT_NEAR(m.durationSeconds, recordedSeconds, 0.6);
        const Rgb seen = pixelAt(out.path() / name, m.durationSeconds / 2, 640, 360);
        EXPECT_TRUE(nearColour(seen, colour)) << seen.name() << " instead of " << colour.name();
        const std::string settings = readBytes(exe.settingsFile());
        EXPECT_NE(settings.find("ScreenCastToken="), std::string::npos) << settings;
        EXPECT_EQ(settings.find("ScreenCastToken=\r"), std::string::npos) << settings;
    }
}

} // namespace
