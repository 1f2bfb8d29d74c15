#include "desktop/RecordingSavedNotice.h"

#include "localisation/Catalogue.h"

#include <QDir>
#include <QFileInfo>

namespace brelo {

RecordingSavedNotice::RecordingSavedNotice(std::unique_ptr<platform::DesktopNotifier> notifier)
    : m_notifier(std::move(notifier)) {}

void RecordingSavedNotice::recordingFinished(const QString& finalFile, bool ok) {
    platform::DesktopNotifier* notifier = m_balloon ? m_balloon : m_notifier.get();
    if (!ok || finalFile.isEmpty() || !notifier)
        return;
    const QFileInfo file(finalFile);
    platform::DesktopNotification notification;
    notification.summary = Translate("Recording saved");
    notification.body =
        (file.fileName() + "\n" + QDir::toNativeSeparators(file.absolutePath())).toStdString();
    notification.actionLabel = Translate("Open Folder");
    // The notifier belongs to this notice (the balloon to the tray beside it), so the action
    // can't run after the notice has gone.
    notifier->notify(notification, [this, finalFile] {
        if (showFile)
            showFile(finalFile);
    });
}

} // namespace brelo
