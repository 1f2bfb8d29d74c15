#include "platform/Monitors.h"

#include "platform/linux/XcbSession.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <xcb/randr.h>

namespace brelo::platform {

namespace {

using x11::XcbReply;

// X11 has one scale for the whole desktop: the "Xft.dpi" resource that desktops set from the
// user's scale setting. Without it the desktop draws at 96 pixels per inch.
int desktopPixelsPerInch(x11::XcbSession& x) {
    const std::string resources = x.text(x.root(), x.atom("RESOURCE_MANAGER"));
    std::istringstream lines(resources);
    std::string line;
    while (std::getline(lines, line)) {
        static constexpr char key[] = "Xft.dpi:";
        if (line.rfind(key, 0) != 0)
            continue;
        const double dpi = std::strtod(line.c_str() + sizeof key - 1, nullptr);
        if (dpi >= 24 && dpi <= 960)
            return static_cast<int>(std::lround(dpi));
    }
    return 96;
}

} // namespace

std::vector<MonitorInfo> monitorList() {
    std::vector<MonitorInfo> result;
    x11::XcbSession x;
    if (!x.ok())
        return result;
    const int ppi = desktopPixelsPerInch(x);
    XcbReply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
        x.connection(), xcb_randr_get_monitors(x.connection(), x.root(), 1), nullptr));
    if (reply) {
        for (auto m = xcb_randr_get_monitors_monitors_iterator(reply.get()); m.rem;
             xcb_randr_monitor_info_next(&m)) {
            const MonitorInfo info{{m.data->x, m.data->y, m.data->width, m.data->height}, ppi};
            if (m.data->primary)
                result.insert(result.begin(), info);
            else
                result.push_back(info);
        }
    }
    // A server without RandR monitors (plain Xvfb has one): the root window is the monitor.
    if (result.empty())
        result.push_back({{0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels}, ppi});
    return result;
}

std::string captureDisplayName() {
    const char* env = std::getenv("DISPLAY");
    if (!env || !*env)
        return {};
    std::string name = env;
    // x11grab takes "host:display" and appends the screen itself; drop a ".screen" suffix.
    const auto colon = name.rfind(':');
    if (colon != std::string::npos) {
        const auto dot = name.find('.', colon);
        if (dot != std::string::npos)
            name.erase(dot);
    }
    return name;
}

} // namespace brelo::platform
