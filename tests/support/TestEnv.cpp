#include "support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdlib>

namespace brelo::test {

TempDir::TempDir() {
    auto base = std::filesystem::temp_directory_path();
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
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }
    r.output = QString::fromUtf8(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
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
            info.width = o.value("width").toInt();
            info.height = o.value("height").toInt();
        } else if (o.value("codec_type").toString() == "audio") {
            ++info.audioStreams;
        }
    }
    info.durationSeconds = doc.value("format").toObject().value("duration").toString().toDouble();
    info.ok = true;
    return info;
}

bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

bool havePulse() {
    const char* s = std::getenv("PULSE_SERVER");
    return s && *s;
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

} // namespace brelo::test
