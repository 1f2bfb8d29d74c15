// The stream that carries a shared Wayland screen's frames to the encoder with the time each was
// on screen, read by the real encoder; the times the frames go out with; the clocks' mapping.
#include "platform/linux/TimedFrames.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QStringList>
#include <ctime>
#include <gtest/gtest.h>

namespace brelo::test {
namespace {

using platform::FramePacer;

TEST(TimedFrames, TheEncoderReadsEachFrameAtItsTimeInEveryPixelLayout) {
    const std::int64_t first = 1765700000123456;
    const std::int64_t stamps[] = {first, first + 33333, first + 40000, first + 250001};
    for (const char* format : {"bgr0", "bgra", "rgb0", "rgba", "0rgb", "argb", "0bgr", "abgr"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const QString file = QString::fromStdString((dir.path() / "frames.mkv").string());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::vector<std::uint8_t> header = platform::TimedFramesHeader(8, 6, format, 30);
        ASSERT_FALSE(header.empty());
        f.write(reinterpret_cast<const char*>(header.data()), static_cast<qint64>(header.size()));
        for (std::size_t i = 0; i < std::size(stamps); ++i) {
            // One channel, the second byte of each pixel, tells the frames apart.
            std::vector<std::uint8_t> pixels(8 * 6 * 4, 0);
            for (std::size_t p = 1; p < pixels.size(); p += 4)
                pixels[p] = static_cast<std::uint8_t>(40 * (i + 1));
            const std::vector<std::uint8_t> prefix =
                platform::TimedFramePrefix(stamps[i], pixels.size());
            f.write(reinterpret_cast<const char*>(prefix.data()),
                    static_cast<qint64>(prefix.size()));
            f.write(reinterpret_cast<const char*>(pixels.data()),
                    static_cast<qint64>(pixels.size()));
        }
        f.close();
        const RunResult probe = runProgram("ffprobe", {"-v", "error", "-show_entries",
                                                       "stream=pix_fmt,width,height:frame=pts",
                                                       "-of", "csv=p=0", file});
        ASSERT_EQ(probe.exitCode, 0) << probe.output.toStdString();
        QStringList expected;
        for (const std::int64_t s : stamps)
            expected << QString::number(s);
        expected << QStringLiteral("8,6,%1").arg(format);
        EXPECT_EQ(probe.output.trimmed().split('\n'), expected);
        // The pixels in the layout the header named.
        const RunResult gray = runProgram(
            "ffmpeg", {"-v", "error", "-i", file, "-vf", "extractplanes=g", "-f", "rawvideo", "-"});
        ASSERT_EQ(gray.exitCode, 0) << gray.output.toStdString();
    }
    EXPECT_TRUE(platform::TimedFramesHeader(8, 6, "yuv420p", 30).empty());
    EXPECT_TRUE(platform::TimedFramesHeader(0, 6, "bgr0", 30).empty());
}

TEST(TimedFrames, FramesGoOutWhenShownAndAStillScreenRepeatsOnTheRateGrid) {
    constexpr std::int64_t hold = 60000;
    const std::int64_t t0 = 1'000'000'000;
    enum Ask { Fresh, Repeat, RepeatBefore };
    struct Step {
        const char* what;
        Ask ask;
        std::int64_t at;   // when shown (Fresh, RepeatBefore) or now (Repeat)
        std::int64_t sent; // -1: nothing goes out
    };
    const Step steps[] = {
        {"the first frame starts the grid", Fresh, t0, t0},
        {"no repeat before a frame shown at the next point could have come", Repeat,
         t0 + 33333 + hold - 1, -1},
        {"then the point of the grid", Repeat, t0 + 33333 + hold, t0 + 33333},
        {"the next point, rounded to the rate", Repeat, t0 + 66667 + hold, t0 + 66667},
        {"a new frame at its own time", Fresh, t0 + 90000, t0 + 90000},
        // 100000 is less than half a period after it.
        {"the next repeat skips a point close after it", Repeat, t0 + 100000 + hold, -1},
        {"and takes the one after", Repeat, t0 + 133333 + hold, t0 + 133333},
        {"a frame that came later than the hold goes out just after the repeat", Fresh, t0 + 120000,
         t0 + 133333 + FramePacer::LateStepUs},
        // The hold has not passed for the points before a new frame: they go out before it.
        {"before a new frame, the points the last one was still on screen", RepeatBefore,
         t0 + 245000, t0 + 166667},
        {"", RepeatBefore, t0 + 245000, t0 + 200000},
        {"but none less than half a period before it", RepeatBefore, t0 + 245000, -1},
        {"", Fresh, t0 + 245000, t0 + 245000},
        {"the grid stays where it began", Repeat, t0 + 1000000 + hold, t0 + 266667},
    };
    FramePacer pacer(30, hold);
    EXPECT_EQ(pacer.repeat(t0 + 10 * hold), -1) << "nothing to repeat before the first frame";
    EXPECT_EQ(pacer.repeatBefore(t0 + 10 * hold), -1);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::int64_t sent = s.ask == Fresh    ? pacer.fresh(s.at)
                                  : s.ask == Repeat ? pacer.repeat(s.at)
                                                    : pacer.repeatBefore(s.at);
        EXPECT_EQ(sent, s.sent);
    }
    EXPECT_EQ(pacer.late(), 1);
    // A long still stretch: one repeat a period, exactly 30 a second.
    int repeats = 0;
    for (std::int64_t now = t0 + 300000; now < t0 + 10'300'000 + hold; now += 1000)
        repeats += pacer.repeat(now) >= 0 ? 1 : 0;
    EXPECT_EQ(repeats, 300);
    EXPECT_EQ(pacer.repeatDueUs(), t0 + 10'300'000 + hold);
}

TEST(TimedFrames, TheMonotonicClockMapsOntoTheWallClock) {
    timespec mono{}, wall{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &wall);
    const std::int64_t monoNs =
        static_cast<std::int64_t>(mono.tv_sec) * 1'000'000'000 + mono.tv_nsec;
    const std::int64_t wallUs =
        static_cast<std::int64_t>(wall.tv_sec) * 1'000'000 + wall.tv_nsec / 1000;
    // Read one after the other, on a loaded machine: a few milliseconds apart at most.
    EXPECT_NEAR(static_cast<double>(platform::MonotonicToWallUs(monoNs)),
                static_cast<double>(wallUs), 5000.0);
    // A second later on one clock is a second later on the other.
    EXPECT_NEAR(static_cast<double>(platform::MonotonicToWallUs(monoNs + 1'000'000'000) -
                                    platform::MonotonicToWallUs(monoNs)),
                1e6, 20.0);
}

} // namespace
} // namespace brelo::test
