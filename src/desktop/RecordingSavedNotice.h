#pragma once
#include "platform/DesktopNotifier.h"

#include <QString>
#include <functional>
#include <memory>

namespace brelo {

// Tells the user, outside the window, that a recording has been saved and where, and offers to
// show the file in its folder.
class RecordingSavedNotice {
public:
    // notifier may be null: the platform has no notifications of its own.
    explicit RecordingSavedNotice(std::unique_ptr<platform::DesktopNotifier> notifier);

    // While the program's icon sits in the notification area, its balloon takes the notices:
    // the tray hands its balloon over when it shows the icon, and null when it hides it again.
    void setTrayBalloon(platform::DesktopNotifier* balloon) { m_balloon = balloon; }

    // Shows a saved file in its folder when the user picks the notice's action.
    std::function<void(const QString& file)> showFile;

    // A recording has ended. Only a complete file is announced; the user has been told in a
    // message box why a recording failed.
    void recordingFinished(const QString& finalFile, bool ok);

private:
    std::unique_ptr<platform::DesktopNotifier> m_notifier;
    platform::DesktopNotifier* m_balloon = nullptr;
};

} // namespace brelo
