#pragma once
// What the engine's files share: small helpers and the status line's texts. Only the
// engine's own files include this.
#include "recording/RecordingEngine.h"

#include "localisation/QtTranslate.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace brelo::engine_parts {

// A WAV file's chunks before its samples fit in this many bytes.
constexpr qint64 WaveHeadBytes = 4096;

inline std::string utf8(const QString& s) {
    return s.toStdString();
}

inline QString fromUtf8(const std::string& s) {
    return QString::fromStdString(s);
}

inline bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A sound piece whose producer ended before its first sample (an encoder killed while it waited
// for the sound server, a capture that could not begin) is an empty file: as good as missing.
inline bool pieceWritten(const QString& path) {
    return fileExists(path) && QFileInfo(path).size() > 0;
}

// What the system-sound piece of an interrupted recording holds, read from its own header (the
// capture that wrote it is gone): its channel count and its length in seconds, counted from the
// file's size, since a killed writer leaves its size fields behind. Zeros when it is no WAV.
struct WaveContents {
    int channels = 0;
    double seconds = 0;
};

inline WaveContents readWaveContents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray h = f.read(WaveHeadBytes);
    if (h.size() < 12 || !h.startsWith("RIFF") || h.mid(8, 4) != "WAVE")
        return {};
    const auto u16 = [&h](qsizetype at) {
        return static_cast<qint64>(static_cast<unsigned char>(h[at]) |
                                   static_cast<unsigned char>(h[at + 1]) << 8);
    };
    const auto u32 = [&u16](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    WaveContents c;
    qint64 rate = 0, frameBytes = 0;
    for (qsizetype at = 12; at + 8 <= h.size();) {
        const QByteArray id = h.mid(at, 4);
        if (id == "fmt " && at + 24 <= h.size()) {
            c.channels = static_cast<int>(u16(at + 10));
            rate = u32(at + 12);
            frameBytes = c.channels * (u16(at + 22) / 8);
        } else if (id == "data") {
            if (rate > 0 && frameBytes > 0)
                c.seconds = static_cast<double>((f.size() - at - 8) / frameBytes) /
                            static_cast<double>(rate);
            break;
        }
        at += 8 + u32(at + 4) + (u32(at + 4) & 1);
    }
    return c;
}

// Puts from in the place of to in one step: there is never a moment without the recording.
inline bool replaceFile(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    return !ec;
}

// The formats whose files can't hold sound.
inline bool holdsAudio(const QString& format) {
    return format.compare(QStringLiteral("GIF"), Qt::CaseInsensitive) != 0;
}

// Free bytes for an unprivileged writer on the disk that holds folder; -1 when unknown.
inline std::int64_t freeBytes(const QString& folder) {
    std::error_code ec;
    const auto space = std::filesystem::space(std::filesystem::path(folder.toStdU16String()), ec);
    return ec ? -1 : static_cast<std::int64_t>(space.available);
}

// The status line's texts; the engine never reads them back.
enum class Status { Ready, Initializing, Recording, Paused, Saving };

inline void showStatus(ControlState& s, Status status) {
    switch (status) {
    case Status::Ready:
        s.status = TranslateQ("Ready");
        break;
    case Status::Initializing:
        s.status = TranslateQ("Initializing...");
        break;
    case Status::Recording:
        s.status = TranslateQ("Recording...");
        break;
    case Status::Paused:
        s.status = TranslateQ("Paused");
        break;
    case Status::Saving:
        s.status = TranslateQ("Saving to file...");
        break;
    }
    s.progressShown = status == Status::Recording || status == Status::Paused;
}

} // namespace brelo::engine_parts
