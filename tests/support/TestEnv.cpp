/*
 * Helpers shared by the tests: unique temporary folders, running a program to its end with a time
 * limit, reading a pixel or the streams of a media file through ffmpeg and ffprobe, checks of the
 * environment for the harness, the folders fixed at build time, and a scan of /proc for child
 * processes. Each helper stands alone and keeps no state between calls, so they may be called in
 * any order.
 */
#include "support/TestEnv.h"

#include "store/FileBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brelo::test {

TempDir::TempDir() {
    auto base = std::filesystem::temp_directory_path();
    // A random 64-bit suffix names the folder; create_directory returns false when that name
    // already exists, and the loop then draws another.
    for (;;) {
        auto candidate =
            base / ("brelo-test-" + std::to_string(QRandomGenerator::global()->generate64()));
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner rights come back first so that remove_all can enter and empty folders a test made
    // read-only; both calls report through ec, so a failure leaves the folder behind rather than
    // throwing from the destructor.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

RunResult runProgram(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    RunResult r;
    if (!p.waitForStarted(10000)) {
        r.output = p.errorString();
        return r;
    }
    // Closing stdin gives a program that reads it an end of input at once instead of waiting for
    // the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // On a time-out the process is killed and exitCode keeps its default of -1, but whatever
        // it printed so far is still returned.
        p.kill();
        p.waitForFinished(5000);
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }
    r.output = QString::fromUtf8(p.readAll());
    // A crash counts as -1 as well, so 0 means only a normal exit with status 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

std::string Rgb::name() const {
    char text[16];
    // Masking keeps each part to two hex digits, so an invalid colour of -1 in each channel prints
    // as "#ffffff".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", red & 0xff, green & 0xff, blue & 0xff);
    return text;
}

Rgb parseColour(const QString& text) {
    bool ok = false;
    // "#1a2b3c" gives 0x1a2b3c, which splits into 26, 43 and 60; a wrong length, a missing '#' or
    // a non-hex digit gives the invalid default.
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok || text.size() != 7 || !text.startsWith('#'))
        return {};
    return {int(value >> 16), int((value >> 8) & 0xff), int(value & 0xff)};
}

Rgb pixelAt(const std::filesystem::path& video, double seconds, int x, int y) {
    QProcess p;
    // A 2x2 crop (4:2:0 has no odd sizes) scaled to the one pixel.
    p.start("ffmpeg", {"-v", "error", "-ss", QString::number(seconds), "-i",
                       QString::fromStdString(video.string()), "-frames:v", "1", "-vf",
                       QStringLiteral("crop=2:2:%1:%2,scale=1:1").arg(x).arg(y), "-f", "rawvideo",
                       "-pix_fmt", "rgb24", "-"});
    // Only stdout is read, which must hold exactly one rgb24 pixel of 3 bytes; a time-out, an
    // error or any other size gives an invalid colour.
    if (!p.waitForFinished(30000))
        return {};
    const QByteArray rgb = p.readAllStandardOutput();
    if (rgb.size() != 3)
        return {};
    return {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
            static_cast<unsigned char>(rgb[2])};
}

bool nearColour(const Rgb& a, const Rgb& b) {
    // Only a must be valid; each channel may differ by up to 12, so (250,243,255) is near
    // (255,255,255) while a difference of 13 in any channel is not.
    return a.valid() && std::abs(a.red - b.red) <= 12 && std::abs(a.green - b.green) <= 12 &&
           std::abs(a.blue - b.blue) <= 12;
}

MediaInfo probeMedia(const std::filesystem::path& file) {
    MediaInfo info;
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_format", "-show_streams",
                        QString::fromStdString(file.string())});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        info.error = QString::fromUtf8(p.readAllStandardError());
        return info;
    }
    const auto doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const auto& s : doc.value("streams").toArray()) {
        const auto o = s.toObject();
        if (o.value("codec_type").toString() == "video") {
            ++info.videoStreams;
            // With several video streams the size is that of the last one listed.
            info.width = o.value("width").toInt();
            info.height = o.value("height").toInt();
        } else if (o.value("codec_type").toString() == "audio") {
            ++info.audioStreams;
        }
    }
    // ffprobe writes the duration as a JSON string; when it is absent the result is 0.
    info.durationSeconds = doc.value("format").toObject().value("duration").toString().toDouble();
    info.ok = true;
    return info;
}

bool harnessRequired() {
    const char* ci = std::getenv("CI");
    // "true" or "1" count as CI; unset, empty, "false" and "0" do not, and any other text does.
    return ci && *ci && std::string_view(ci) != "false" && std::string_view(ci) != "0";
}

bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

bool havePulse() {
    const char* s = std::getenv("PULSE_SERVER");
    return s && *s;
}

std::string readBytes(const std::filesystem::path& file) {
    std::string bytes;
    // The outcome of the read is not checked, so an unreadable file simply yields whatever bytes
    // were gathered, at first empty.
    ReadWholeFile(file, bytes);
    return bytes;
}

std::filesystem::path binDir() {
    return BRELO_BIN_DIR;
}
std::filesystem::path sourceDir() {
    return BRELO_SOURCE_DIR;
}
std::filesystem::path fixturesDir() {
    return BRELO_FIXTURES_DIR;
}

void installStandInEncoder(const std::filesystem::path& folder) {
    const auto target = folder / "ffmpeg";
    std::filesystem::copy_file(fixturesDir() / "fake-ffmpeg.sh", target);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
}

} // namespace brelo::test

#include <fstream>
#include <sstream>

namespace brelo::test {

namespace {
// Fields of /proc/PID/stat: "pid (comm) state ppid ...".
bool readStat(const std::filesystem::path& dir, std::string& comm, char& state, long& ppid) {
    std::ifstream in(dir / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = text.find('(');
    // The command name may itself contain ')' or spaces, so the last ')' ends it; the state and
    // parent pid follow after ") ", which is why reading starts two characters on.
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    comm = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    rest >> state >> ppid;
    return static_cast<bool>(rest);
}
} // namespace

std::vector<long> childProcesses(long parentPid, const std::string& name) {
    std::vector<long> result;
    std::error_code ec;
    // The error code turns a missing /proc into an empty result instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pidText = entry.path().filename().string();
        // Only all-digit entries are processes; names such as "self" or "sys" are skipped.
        if (pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm;
        char state = 0;
        long ppid = 0;
        // Zombies are left out, so a child that has exited but is not yet reaped no longer counts.
        if (readStat(entry.path(), comm, state, ppid) && ppid == parentPid && comm == name &&
            state != 'Z')
            result.push_back(std::stol(pidText));
    }
    return result;
}

bool processAlive(long pid) {
    std::string comm;
    char state = 0;
    long ppid = 0;
    return readStat(std::filesystem::path("/proc") / std::to_string(pid), comm, state, ppid) &&
           state != 'Z';
}

} // namespace brelo::test
