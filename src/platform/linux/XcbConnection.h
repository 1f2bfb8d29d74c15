#pragma once
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace brelo::platform {

// Replies and errors of xcb are malloc'ed and freed by the caller.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection of our own to the default display, next to the toolkit's, and its default screen.
class XcbConnection {
public:
    XcbConnection() {
        m_c = xcb_connect(nullptr, &m_screenNumber);
        if (xcb_connection_has_error(m_c))
            return;
        auto it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < m_screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_screen = it.rem ? it.data : nullptr;
    }
    ~XcbConnection() { xcb_disconnect(m_c); }
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // False when no display could be reached.
    bool valid() const { return m_screen != nullptr; }
    xcb_connection_t* get() const { return m_c; }
    const xcb_screen_t& screen() const { return *m_screen; }
    int screenNumber() const { return m_screenNumber; }
    xcb_window_t root() const { return m_screen ? m_screen->root : xcb_window_t{XCB_WINDOW_NONE}; }

    // What the server sent that nobody waits for (errors of unchecked requests) is dropped.
    void discardEvents() const {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c))
            std::free(event);
    }

private:
    xcb_connection_t* m_c = nullptr;
    int m_screenNumber = 0;
    const xcb_screen_t* m_screen = nullptr;
};

} // namespace brelo::platform
