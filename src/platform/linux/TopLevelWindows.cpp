/*
 * Lists the windows shown on an X display with their titles, process ids and program paths, and
 * finds one window's on-screen rectangle, icon and frame extents. Each public function opens its
 * own XcbSession and asks the server through it. topLevelWindows walks the window manager's client
 * list, or the root's children without one, and skips windows that are unmapped or hidden.
 * PozisyonHesaplaV2 finds a window by handle, falling back to a title match, and combines its
 * client geometry with the frame-extents properties. frameExtents asks the window manager for
 * extents it has not set yet and polls up to half a second for them.
 */
#include "platform/TopLevelWindows.h"

#include "platform/CodePage.h"
#include "platform/linux/XTextProperty.h"
#include "platform/linux/XcbSession.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace brelo::platform {

namespace {

using x11::XcbReply;
using x11::XcbSession;

// The EWMH title first; then the old one, whose type says how its bytes are to be read.
std::string windowTitle(XcbSession& x, xcb_window_t w) {
    xcb_atom_t type = XCB_ATOM_NONE;
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    std::string title = x.text(w, x.atom("_NET_WM_NAME"), &type);
    // Only a _NET_WM_NAME of type UTF8_STRING is taken; a missing one, or one of another type,
    // falls back to WM_NAME.
    if (type == utf8)
        return title;
    title = x.text(w, XCB_ATOM_WM_NAME, &type);
    if (type == XCB_ATOM_STRING)
        return Latin1ToUtf8(title); // STRING is Latin-1
    // A 16- or 32-bit or missing property leaves type NONE, so an empty or unconvertible title
    // goes out as read instead of reaching Xlib.
    if (type == utf8 || type == XCB_ATOM_NONE || title.empty())
        return title;
    // COMPOUND_TEXT (Motif and Xt programs, xterm with a non-Latin title) and the like.
    return x11::textPropertyToUtf8(type, title);
}

std::string programOf(std::int64_t pid) {
    if (pid <= 0)
        return {};
    const std::string proc = "/proc/" + std::to_string(pid);
    // readlink writes no terminating NUL; only the n bytes it reports are kept, and one byte of
    // the buffer stays spare.
    std::string path(4096, '\0');
    const ssize_t n = ::readlink((proc + "/exe").c_str(), path.data(), path.size() - 1);
    // readlink gives -1 when the link can't be read, and that falls through to comm.
    if (n > 0)
        return path.substr(0, static_cast<std::size_t>(n));
    // Another user's process: its name is all that can be read.
    std::ifstream comm(proc + "/comm");
    std::string name;
    // getline drops comm's trailing newline; a process that is gone leaves the name empty.
    std::getline(comm, name);
    return name;
}

bool shown(XcbSession& x, xcb_window_t w) {
    XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        x.connection(), xcb_get_window_attributes(x.connection(), w), nullptr));
    // A failed reply, meaning the window is gone, counts as not shown, as does a window that is
    // unmapped or has an unmapped ancestor.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    const auto states = x.cardinals(w, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    // _NET_WM_STATE_HIDDEN marks a minimized window, which stays mapped but is not on screen.
    return std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_HIDDEN")) == states.end();
}

// The windows a window manager manages, in the order they were mapped; without a window
// manager, the root window's ordinary children from the bottom up.
std::vector<xcb_window_t> clientWindows(XcbSession& x) {
    const auto listed = x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!listed.empty())
        return {listed.begin(), listed.end()};
    std::vector<xcb_window_t> result;
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.connection(), xcb_query_tree(x.connection(), x.root()), nullptr));
    if (!tree)
        return result;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Override-redirect children, which a window manager would not manage, are left out, and so is
    // a child whose attributes could not be read.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
            x.connection(), xcb_get_window_attributes(x.connection(), children[i]), nullptr));
        if (a && !a->override_redirect)
            result.push_back(children[i]);
    }
    return result;
}

FrameExtents extentsProperty(XcbSession& x, xcb_window_t w, const char* name, bool* found) {
    // Only a property of exactly four CARDINAL items counts; its values are passed in property
    // order, and anything else gives an empty FrameExtents with found false.
    const auto v = x.cardinals(w, x.atom(name));
    if (found)
        *found = v.size() == 4;
    if (v.size() != 4)
        return {};
    return {v[0], v[1], v[2], v[3]};
}

bool windowExists(XcbSession& x, xcb_window_t w) {
    XcbReply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), w), nullptr));
    // A non-null geometry reply shows the id still names a drawable.
    return g != nullptr;
}

} // namespace

std::vector<TopLevelWindow> topLevelWindows() {
    std::vector<TopLevelWindow> result;
    XcbSession x;
    if (!x.ok())
        return result;
    for (xcb_window_t w : clientWindows(x)) {
        if (!shown(x, w))
            continue;
        TopLevelWindow t;
        t.handle = w;
        t.title = windowTitle(x, w);
        const auto pid = x.cardinals(w, x.atom("_NET_WM_PID"));
        // The first item of _NET_WM_PID, or 0 when it is unset, which programOf turns into an
        // empty path.
        t.processId = pid.empty() ? 0 : static_cast<std::int64_t>(pid.front());
        t.programFile = programOf(t.processId);
        result.push_back(std::move(t));
    }
    return result;
}

std::optional<CaptureRegion> PozisyonHesaplaV2(std::uint64_t handle, const std::string& title) {
    XcbSession x;
    if (!x.ok())
        return std::nullopt;
    xcb_window_t w = XCB_WINDOW_NONE;
    // X ids are 32 bits: a zero or larger handle, or one whose window is gone, goes to the title
    // search.
    if (handle != 0 && handle <= 0xFFFFFFFFu && windowExists(x, static_cast<xcb_window_t>(handle)))
        w = static_cast<xcb_window_t>(handle);
    if (w == XCB_WINDOW_NONE) {
        // The first listed shown window whose title equals the given one exactly wins, so windows
        // sharing a title resolve to the earliest in the list.
        for (const TopLevelWindow& t : topLevelWindows()) {
            if (t.title == title) {
                w = static_cast<xcb_window_t>(t.handle);
                break;
            }
        }
    }
    if (w == XCB_WINDOW_NONE)
        return std::nullopt;
    XcbReply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), w), nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        x.connection(), xcb_translate_coordinates(x.connection(), w, x.root(), 0, 0), nullptr));
    if (!g || !at)
        return std::nullopt;
    const CaptureRegion client{at->dst_x, at->dst_y, g->width, g->height};
    // Missing properties pass as empty FrameExtents, so VisibleWindowRect gets the client
    // rectangle with whichever extents were set.
    return VisibleWindowRect(client, extentsProperty(x, w, "_NET_FRAME_EXTENTS", nullptr),
                             extentsProperty(x, w, "_GTK_FRAME_EXTENTS", nullptr));
}

IconImage programIcon(const TopLevelWindow& window, int size) {
    XcbSession x;
    if (!x.ok() || window.handle == 0 || window.handle > 0xFFFFFFFFu)
        return {};
    // _NET_WM_ICON may hold several large images, so up to 1 << 22 32-bit items (16 MiB) are read
    // before ChooseIcon picks one for size.
    return ChooseIcon(x.cardinals(static_cast<xcb_window_t>(window.handle), x.atom("_NET_WM_ICON"),
                                  XCB_ATOM_CARDINAL, 1u << 22),
                      size);
}

FrameExtents frameExtents(std::uint64_t handle) {
    XcbSession x;
    if (!x.ok() || handle == 0 || handle > 0xFFFFFFFFu)
        return {};
    const auto w = static_cast<xcb_window_t>(handle);
    bool found = false;
    FrameExtents e = extentsProperty(x, w, "_NET_FRAME_EXTENTS", &found);
    if (found)
        return e;
    // Before the window manager has framed the window, it tells the frame's size on request.
    const xcb_atom_t request = x.atom("_NET_REQUEST_FRAME_EXTENTS");
    // The request is sent only when the window manager lists it in _NET_SUPPORTED; otherwise no
    // extents would come and the wait would be spent for nothing.
    const auto supported = x.cardinals(x.root(), x.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (std::find(supported.begin(), supported.end(), request) == supported.end())
        return {};
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = request;
    // Sent to the root with the substructure masks, the way client messages reach the window
    // manager; propagate is 0.
    xcb_send_event(x.connection(), 0, x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers requests, so without the flush the message might not leave before polling
    // starts.
    xcb_flush(x.connection());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // The property is read again every 5 ms for up to 500 ms instead of waiting for a
    // property-change event.
    while (std::chrono::steady_clock::now() < deadline) {
        e = extentsProperty(x, w, "_NET_FRAME_EXTENTS", &found);
        if (found)
            return e;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The window manager did not answer in time, so the extents are empty.
    return {};
}

} // namespace brelo::platform
