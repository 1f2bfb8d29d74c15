#pragma once
#include "audio/MicrophoneListing.h"
#include "recording/CaptureTypes.h"
#include "recording/LineSplitter.h"
#include "recording/ProcessRunner.h"

#include <QList>
#include <QObject>
#include <QString>

namespace brelo {

// A microphone to offer: the text the list shows and the device the microphone command records
// (on Windows both are the device name; on Linux the source's description and its name).
struct Microphone {
    QString shown;
    QString source;
    bool isDefault = false;
    bool operator==(const Microphone&) const = default;
};

// Finds the microphones by running the encoder's device listing and hands each one over as its
// line arrives, on the thread that owns this object (use it from the main thread, as every
// ProcessRunner). One listing runs at a time: a refresh asked for while one runs is kept, and a
// fresh listing starts as soon as the running one has ended, so the list that the window shows
// is never emptied by a listing that cannot start.
class MicrophoneDiscovery : public QObject {
    Q_OBJECT
public:
    explicit MicrophoneDiscovery(QObject* parent = nullptr, Platform platform = HostPlatform);

    // The encoder program to run; by default "ffmpeg", which the runner looks for beside our
    // executable and then on PATH.
    void setProgram(const QString& program) { m_program = program; }

    // Starts a listing, or asks for a fresh one after the listing that runs now. Several
    // requests while one runs make one more listing.
    void refresh();
    bool isListing() const { return DosCommandDeviceList.IsRunning() || m_refreshPending; }
    // The microphones of the current (or last) listing so far, in the listing's order.
    const QList<Microphone>& microphones() const { return m_microphones; }

    // A device name as the listing's bytes give it: UTF-8 when they are well-formed UTF-8,
    // otherwise text in the system's 8-bit code page (an older encoder on Windows).
    static QString ListedName(std::string_view bytes);

    // The listing's runner. Its start errors go to the runner's error report.
    ProcessRunner DosCommandDeviceList;

signals:
    // A listing has started: the list is empty again, and microphones follow.
    void listingStarted();
    void microphoneFound(const brelo::Microphone& microphone);
    // Every delivered line, whether or not it named a microphone: a stored choice that
    // matches an entry can be selected again as soon as its line is there.
    void lineDelivered();
    // The listing has ended (also when it could not be started); no refresh is waiting.
    void listingFinished();

private:
    void startListing();
    void DosCommandDeviceListNewLine(const QString& line, OutputType type);
    void DosCommandDeviceListTerminated();

    Platform m_platform;
    QString m_program = QStringLiteral("ffmpeg");
    QList<Microphone> m_microphones;
    bool m_refreshPending = false;
};

} // namespace brelo
