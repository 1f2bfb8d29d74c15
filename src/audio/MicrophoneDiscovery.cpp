#include "audio/MicrophoneDiscovery.h"

#include <string_view>

namespace brelo {

MicrophoneDiscovery::MicrophoneDiscovery(QObject* parent, Platform platform)
    : QObject(parent), m_platform(platform) {
    // The listing ends by itself within a second; one that hangs is not worth a long wait.
    DosCommandDeviceList.setStopWaits(1000, 1000);
    connect(&DosCommandDeviceList, &ProcessRunner::OnNewLine, this,
            &MicrophoneDiscovery::DosCommandDeviceListNewLine);
    connect(&DosCommandDeviceList, &ProcessRunner::OnTerminated, this,
            &MicrophoneDiscovery::DosCommandDeviceListTerminated);
}

void MicrophoneDiscovery::refresh() {
    if (DosCommandDeviceList.IsRunning()) {
        m_refreshPending = true; // its entries may be stale: list again once it has ended
        return;
    }
    startListing();
}

void MicrophoneDiscovery::startListing() {
    m_refreshPending = false;
    m_microphones.clear();
    emit listingStarted();
    QStringList argv;
    for (const std::string& arg : DeviceListCommand(m_platform))
        argv << QString::fromStdString(arg);
    argv.front() = m_program;
    DosCommandDeviceList.setCommandLine(argv);
    DosCommandDeviceList.Execute();
}

QString MicrophoneDiscovery::ListedName(std::string_view bytes) {
    const auto size = static_cast<qsizetype>(bytes.size());
    return IsUtf8(bytes) ? QString::fromUtf8(bytes.data(), size)
                         : QString::fromLocal8Bit(bytes.data(), size);
}

void MicrophoneDiscovery::DosCommandDeviceListNewLine(const QString& line, OutputType type) {
    // The runner read the listing's bytes in the 8-bit code page; the rules work on those bytes.
    const QByteArray bytes = line.toLocal8Bit();
    const auto entry =
        MicrophoneFromLine(m_platform, std::string_view(bytes.constData(), bytes.size()), type);
    if (entry) {
        m_microphones.append(
            {ListedName(entry->shown), ListedName(entry->source), entry->isDefault});
        emit microphoneFound(m_microphones.back());
    }
    emit lineDelivered();
}

void MicrophoneDiscovery::DosCommandDeviceListTerminated() {
    if (m_refreshPending) {
        startListing();
        return;
    }
    emit listingFinished();
}

} // namespace brelo
