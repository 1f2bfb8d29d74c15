#include "platform/NotificationAreaIcon.h"

namespace brelo::platform {

// Linux desktops keep their notification areas in two ways (XEmbed docks and the
// StatusNotifierItem service); the toolkit's tray icon speaks both and knows which one the
// desktop has.
std::unique_ptr<NotificationAreaIcon> notificationAreaIcon(std::function<void()>) {
    return nullptr;
}

} // namespace brelo::platform
