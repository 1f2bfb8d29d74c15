#pragma once
#include "platform/DesktopNotifier.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brelo::platform {

// The program's icon in the desktop's notification area (the system tray).
class NotificationAreaIcon {
public:
    virtual ~NotificationAreaIcon() = default;
    // Whether the desktop has a notification area at this moment; one can come and go while the
    // program runs (the panel that holds it is restarted or closed).
    virtual bool available() const = 0;
    // Shows the icon with hint (UTF-8) as the text that appears over it; shows it again with the
    // new hint when it already shows.
    virtual void show(const std::string& hint) = 0;
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    // The text over the icon, as last shown.
    virtual std::string hint() const = 0;
    // The icon's balloon: a message shown beside the icon, for as long as the icon shows.
    virtual DesktopNotifier& balloon() = 0;

    // One entry of the icon's menu. caption is UTF-8; a tab sets off the keys that do the same.
    struct MenuItem {
        std::string caption;
        bool enabled = true;
        std::function<void()> chosen;
    };
    // The menu that a right-click on the icon opens, asked for its items each time it opens (they
    // follow the program's state). chosen runs on the thread that made the icon.
    virtual void setMenu(std::function<std::vector<MenuItem>()> items) = 0;
    // Draws the icon of a recording in progress, or the program's own again.
    virtual void setRecording(bool recording) = 0;
};

// The platform's own icon, whose clicked runs on the calling thread on each click; null where the
// toolkit's tray icon is the one to use.
std::unique_ptr<NotificationAreaIcon> notificationAreaIcon(std::function<void()> clicked);

// Readies a window that was hidden in the notification area while minimised to be shown again
// in the normal state. On X11 the window manager reads the window's initial state when it is
// mapped, and the toolkit maps it first and corrects the state it left there (minimised) only
// afterwards: a quick window manager would minimise the window again as it appears.
void ReadyToShowNormal(std::uintptr_t window);

} // namespace brelo::platform
