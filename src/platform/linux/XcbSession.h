#pragma once
// A short-lived connection to the X server of DISPLAY, for the Linux back ends that ask the
// server something and are done. Each use connects anew, so that a display that went away or
// changed between two calls is noticed rather than kept.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace brelo::platform::x11 {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

class XcbSession {
public:
    XcbSession();
    ~XcbSession();
    XcbSession(const XcbSession&) = delete;
    XcbSession& operator=(const XcbSession&) = delete;

    bool ok() const { return m_connection != nullptr && m_screen != nullptr; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen ? m_screen->root : xcb_window_t{XCB_WINDOW_NONE}; }

    xcb_atom_t atom(const char* name);
    // A property's items of the given format (8 or 32 bits); empty when it is missing or of
    // another type. type XCB_ATOM_ANY takes any type.
    std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type = XCB_ATOM_CARDINAL,
                                         std::uint32_t maxItems = 1u << 20);
    // A text property; type tells which one it was (UTF8_STRING, STRING, ...).
    std::string text(xcb_window_t window, xcb_atom_t property, xcb_atom_t* type = nullptr);

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
};

} // namespace brelo::platform::x11
