#pragma once
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace brelo::test {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Runs a program to its end (time limit in ms) and returns merged stdout+stderr; exitCode -1 on
// a time-out or a failure to start.
struct RunResult {
    int exitCode = -1;
    QString output;
};
RunResult runProgram(const QString& program, const QStringList& args, int timeoutMs = 60000);

// ffprobe's view of a media file.
struct MediaInfo {
    bool ok = false;
    int videoStreams = 0;
    int audioStreams = 0;
    int width = 0;
    int height = 0;
    double durationSeconds = 0;
    QString error;
};
MediaInfo probeMedia(const std::filesystem::path& file);

// A colour as red, green and blue (each -1 when unknown).
struct Rgb {
    int red = -1;
    int green = -1;
    int blue = -1;
    bool valid() const { return red >= 0; }
    std::string name() const; // "#rrggbb"
};
// "#rrggbb"; invalid otherwise.
Rgb parseColour(const QString& text);
// One pixel of a video's frame at the given time (decoded with ffmpeg); invalid when there is
// none.
Rgb pixelAt(const std::filesystem::path& video, double seconds, int x, int y);
// Within what H.264 in 4:2:0 and its limited range leave of a flat colour.
bool nearColour(const Rgb& a, const Rgb& b);

// True under CI (the CI variable set, and not "false" or "0"), where every test runs inside the
// harness: a display, sound server or bus that is missing there is a fault of the run.
bool harnessRequired();

// For a test that needs a part of the harness: without it the test is skipped, or under CI fails.
#define BRELO_NEEDS_HARNESS(present, why)                                                          \
    do {                                                                                           \
        if (!(present)) {                                                                          \
            if (::brelo::test::harnessRequired())                                                  \
                GTEST_FAIL() << why << "; under CI the harness must provide it";                   \
            else                                                                                   \
                GTEST_SKIP() << why;                                                               \
        }                                                                                          \
    } while (0)

// True when a private X display from tools/harness is available (DISPLAY set).
bool haveDisplay();
// True when the private PulseAudio server is available (PULSE_SERVER or a running server).
bool havePulse();

// The whole content of a file (empty when it can't be read).
std::string readBytes(const std::filesystem::path& file);

std::filesystem::path binDir();      // where the executables and Languages are
std::filesystem::path sourceDir();   // the source tree
std::filesystem::path fixturesDir(); // tests/fixtures

// Puts the scripted stand-in encoder into folder as "ffmpeg" (tests/fixtures/fake-ffmpeg.sh says
// how its environment variables make it behave).
void installStandInEncoder(const std::filesystem::path& folder);

} // namespace brelo::test

namespace brelo::test {
// Processes whose parent is parentPid and whose command name is name (from /proc).
std::vector<long> childProcesses(long parentPid, const std::string& name);
// True while a process with this pid exists and is not a zombie.
bool processAlive(long pid);
} // namespace brelo::test

// Readable QString values in failure messages.
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
