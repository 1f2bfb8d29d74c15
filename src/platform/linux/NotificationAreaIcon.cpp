#include "platform/NotificationAreaIcon.h"
#include "platform/linux/XcbSession.h"

#include <algorithm>

namespace brelo::platform {

// Linux desktops keep their notification areas in two ways (XEmbed docks and the
// StatusNotifierItem service); the toolkit's tray icon speaks both and knows which one the
// desktop has.
std::unique_ptr<NotificationAreaIcon> notificationAreaIcon(std::function<void()>) {
    return nullptr;
}

void ReadyToShowNormal(std::uintptr_t window) {
    x11::XcbSession x;
    if (!x.ok() || window == 0)
        return;
    const auto w = static_cast<xcb_window_t>(window);
    xcb_connection_t* c = x.connection();
    // WM_HINTS: flags, input, initial_state, ...; the state counts only with its flag.
    constexpr std::uint32_t StateHint = 1u << 1;
    constexpr std::uint32_t NormalState = 1;
    auto hints = x.cardinals(w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 9);
    if (hints.size() >= 3) {
        hints[0] |= StateHint;
        hints[2] = NormalState;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                            static_cast<std::uint32_t>(hints.size()), hints.data());
    }
    const xcb_atom_t netState = x.atom("_NET_WM_STATE");
    const xcb_atom_t hidden = x.atom("_NET_WM_STATE_HIDDEN");
    auto states = x.cardinals(w, netState, XCB_ATOM_ATOM);
    if (std::erase(states, hidden) > 0)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netState, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(states.size()), states.data());
    // Done before the toolkit's map request reaches the server.
    x11::XcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace brelo::platform
