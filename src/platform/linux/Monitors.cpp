#include "platform/Monitors.h"

#include <cstdlib>
#include <memory>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace brelo::platform {

namespace {
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;
} // namespace

std::vector<CaptureRegion> monitors() {
    std::vector<CaptureRegion> result;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return result;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem) {
        xcb_screen_t* screen = it.data;
        XcbReply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
        if (reply) {
            for (auto m = xcb_randr_get_monitors_monitors_iterator(reply.get()); m.rem;
                 xcb_randr_monitor_info_next(&m)) {
                CaptureRegion r{m.data->x, m.data->y, m.data->width, m.data->height};
                if (m.data->primary)
                    result.insert(result.begin(), r);
                else
                    result.push_back(r);
            }
        }
        // A server without RandR monitors (plain Xvfb has one): the root window is the monitor.
        if (result.empty())
            result.push_back({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    }
    xcb_disconnect(c);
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
