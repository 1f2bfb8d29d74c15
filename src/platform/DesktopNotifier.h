#pragma once
#include <functional>
#include <memory>
#include <string>

namespace brelo::platform {

// A short message the desktop shows outside the program's windows, with at most one action.
struct DesktopNotification {
    std::string summary;     // UTF-8, one line
    std::string body;        // UTF-8 plain text, lines separated by "\n"
    std::string actionLabel; // the action's caption; empty: no action
};

// The desktop's notification service.
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Hands the notification over and returns at once, whatever state the service is in.
    // onAction runs on the calling thread each time the user picks the action, as long as this
    // notifier exists. Where no service answers, nothing is shown and nothing is reported.
    virtual void notify(const DesktopNotification& notification,
                        std::function<void()> onAction) = 0;
};

// The desktop's own notifier, or null where the platform has none of its own and the tray
// icon's balloon is the place for such messages.
std::unique_ptr<DesktopNotifier> desktopNotifier();

// Shows a file in the desktop's file manager, selected in its folder, and returns at once. Where
// no file manager can do that, openFolder gets the folder (the program opens it as it opens
// other addresses).
void showFileInFolder(const std::string& file,
                      std::function<void(const std::string& folder)> openFolder);

} // namespace brelo::platform
