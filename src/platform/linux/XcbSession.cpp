/*
 * Opens one xcb connection for the object's lifetime and wraps the atom and property reads the
 * Linux back ends need, each a blocking request and reply. The constructor leaves m_connection
 * null on any failure; atom, cardinals and text then return empty results, so callers may check
 * ok() or just use them.
 */
#include "platform/linux/XcbSession.h"

#include <cstring>

namespace brelo::platform::x11 {

XcbSession::XcbSession() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c)
        return;
    // xcb_connect hands back an errored connection object instead of null when it fails, and that
    // object must still be disconnected to free it.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen that DISPLAY names; a number past the last screen leaves m_screen null,
    // so ok() is false.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        m_screen = it.data;
}

XcbSession::~XcbSession() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t XcbSession::atom(const char* name) {
    if (!m_connection)
        return XCB_ATOM_NONE;
    // only_if_exists is 0, so the server creates an atom for a name it has not seen, and a live
    // server gives a real atom for any name.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<std::uint32_t> XcbSession::cardinals(xcb_window_t window, xcb_atom_t property,
                                                 xcb_atom_t type, std::uint32_t maxItems) {
    std::vector<std::uint32_t> items;
    if (!m_connection || property == XCB_ATOM_NONE)
        return items;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, maxItems),
        nullptr));
    // A missing property comes back as type NONE with format 0 and yields an empty vector, as does
    // a property of another type or format.
    if (!reply || reply->format != 32 || (type != XCB_ATOM_ANY && reply->type != type))
        return items;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, four to each 32-bit item.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    items.assign(data, data + count);
    return items;
}

std::string XcbSession::text(xcb_window_t window, xcb_atom_t property, xcb_atom_t* type) {
    if (type)
        *type = XCB_ATOM_NONE;
    if (!m_connection || property == XCB_ATOM_NONE)
        return {};
    // Titles are short; a quarter of a megabyte is more than any window sets.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, property, XCB_ATOM_ANY, 0, 1u << 16), nullptr));
    // A 16- or 32-bit property is not text, so *type stays NONE for it.
    if (!reply || reply->format != 8)
        return {};
    if (type)
        *type = reply->type;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

} // namespace brelo::platform::x11
