/*
 * Lets tests look at and drive the X server through a private XCB connection, as an outside client
 * would. The constructor connects and finds the root window of the default screen. Each query then
 * interns its atoms as needed, sends one request and blocks for the reply, which Reply frees.
 * Property and selection checks build on windowsProperty and selectionOwner, and trayIcons walks
 * the window tree down to dock windows and the icons embedded in them. Key presses from grabs add
 * up in m_presses as events are drained.
 */
#include "DesktopSession.h"

#include "support/TestEnv.h"

#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace brelo::test {

namespace {

// Replies and events from xcb are allocated with malloc, so they must be released with free rather
// than delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

DesktopSession::DesktopSession() {
    // m_screen receives the screen number chosen by DISPLAY. On a connection error the constructor
    // returns early and m_root stays 0.
    m_c = xcb_connect(nullptr, &m_screen);
    if (xcb_connection_has_error(m_c))
        return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    // Advances the roots iterator to screen m_screen. If the setup lists fewer screens, rem
    // reaches 0 and m_root is set to 0.
    for (int i = 0; i < m_screen && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.rem ? it.data->root : 0;
}

DesktopSession::~DesktopSession() {
    xcb_disconnect(m_c);
}

bool DesktopSession::available() {
    // Both a display and the BRELO_DESKTOP_DISPLAY variable are needed, so a plain X session does
    // not qualify.
    return haveDisplay() && !qEnvironmentVariableIsEmpty("BRELO_DESKTOP_DISPLAY");
}

std::uint32_t DesktopSession::atom(const char* name) {
    // only_if_exists is 0, so the server creates the atom if it is missing. The result is 0 only
    // when the reply itself fails.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : 0;
}

std::vector<std::uint32_t> DesktopSession::windowsProperty(XWindow window, const char* name) {
    std::vector<std::uint32_t> values;
    // Reads without deleting, with any type, up to 4096 32-bit units of the value.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    // A missing property has format 0. It returns empty here, just as 8- and 16-bit properties do.
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes. For example, three windows give 12 bytes, and 12 / 4 gives 3
    // values.
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}

XWindow DesktopSession::selectionOwner(const char* selection) {
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom(selection)), nullptr));
    return reply ? reply->owner : 0;
}

bool DesktopSession::windowManagerRuns() {
    // The property only has to exist on the root; the window it names is not checked.
    return !windowsProperty(m_root, "_NET_SUPPORTING_WM_CHECK").empty();
}

bool DesktopSession::notificationAreaRuns() {
    // The selection is per screen, so screen 0 asks for _NET_SYSTEM_TRAY_S0. An owner of 0 means
    // no tray holds it.
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(m_screen);
    return selectionOwner(name.c_str()) != 0;
}

bool DesktopSession::compositorRuns() {
    const std::string name = "_NET_WM_CM_S" + std::to_string(m_screen);
    return selectionOwner(name.c_str()) != 0;
}

std::vector<XWindow> DesktopSession::clientList() {
    return windowsProperty(m_root, "_NET_CLIENT_LIST");
}

std::vector<XWindow> DesktopSession::stacking() {
    return windowsProperty(m_root, "_NET_CLIENT_LIST_STACKING");
}

XWindow DesktopSession::activeWindow() {
    const auto v = windowsProperty(m_root, "_NET_ACTIVE_WINDOW");
    // Returns 0 when the root has no _NET_ACTIVE_WINDOW.
    return v.empty() ? 0 : v.front();
}

QStringList DesktopSession::netWmState(XWindow window) {
    QStringList names;
    // Each state atom is turned back into its name, one round trip per atom. Atoms whose name
    // lookup fails are skipped.
    for (std::uint32_t a : windowsProperty(window, "_NET_WM_STATE")) {
        Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, a), nullptr));
        if (reply)
            names << QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                         xcb_get_atom_name_name_length(reply.get()));
    }
    return names;
}

std::string DesktopSession::classOf(XWindow window) {
    // WM_CLASS holds the instance and then the class, each ended by NUL. strnlen stops at the
    // first NUL, so only the instance is returned.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) == 0)
        return {};
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(
        data, strnlen(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))));
}

std::optional<std::uint32_t> DesktopSession::cardinal(XWindow window, const char* name) {
    const auto values = windowsProperty(window, name);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

QRect DesktopSession::rootGeometry(XWindow window) {
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr));
    // Translating the window's (0,0) into root coordinates gives a desktop position even for
    // nested windows. Width and height come from get_geometry and do not include the border.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr));
    // If either request fails, the result is an empty QRect.
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

std::vector<DesktopSession::Placed> DesktopSession::topLevelsOfClass(const std::string& instance) {
    std::vector<Placed> found;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Only direct children of the root are checked, and each child's own WM_CLASS is compared.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (classOf(children[i]) != instance)
            continue;
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_c, xcb_get_window_attributes(m_c, children[i]), nullptr));
        // Windows that are unmapped, or mapped under an unmapped parent, are left out.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        found.push_back(
            {children[i], rootGeometry(children[i]), attributes->override_redirect != 0});
    }
    return found;
}

// Searches depth first below a window. It stops at each viewable window that carries _XEMBED_INFO
// and records its geometry, so an icon's own children are never searched.
void DesktopSession::collectIcons(XWindow window, std::vector<QRect>& icons) {
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_c, xcb_get_window_attributes(m_c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // A docked icon carries the embedding protocol's information.
        if (!windowsProperty(children[i], "_XEMBED_INFO").empty())
            icons.push_back(rootGeometry(children[i]));
        else
            collectIcons(children[i], icons);
    }
}

std::vector<QRect> DesktopSession::trayIcons() {
    // The icons sit in the panel that holds the notification area: a dock among the windows.
    std::vector<QRect> icons;
    const std::uint32_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    // An explicit stack walks the whole tree from the root. Dock windows go to collectIcons and
    // their subtrees are not pushed, so each icon is found once per dock.
    std::vector<XWindow> pending{m_root};
    while (!pending.empty()) {
        const XWindow window = pending.back();
        pending.pop_back();
        const auto types = windowsProperty(window, "_NET_WM_WINDOW_TYPE");
        if (std::find(types.begin(), types.end(), dock) != types.end()) {
            collectIcons(window, icons);
            continue;
        }
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        pending.insert(pending.end(), children,
                       children + xcb_query_tree_children_length(tree.get()));
    }
    return icons;
}

bool DesktopSession::grabCtrlAlt(char key) {
    const xcb_setup_t* setup = xcb_get_setup(m_c);
    // The count covers every keycode the server uses. For example, min 8 and max 255 give 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!map)
        return false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    // Latin letter keysyms equal lowercase ASCII, so uppercase is lowered by adding 32: 'K' (75)
    // becomes 'k' (107).
    const xcb_keysym_t wanted =
        static_cast<xcb_keysym_t>(key >= 'A' && key <= 'Z' ? key + 32 : key);
    xcb_keycode_t code = 0;
    for (int i = 0; i < count && code == 0; ++i) {
        // Only the first, unshifted keysym of each keycode is compared, and the first keycode that
        // matches is used.
        if (syms[i * per] == wanted)
            code = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    }
    if (code == 0)
        return false;
    bool granted = true;
    // Mod1 is Alt. The second mask adds Mod2, so the grab also holds while that modifier is set.
    for (std::uint16_t mods :
         {std::uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1),
          std::uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2)}) {
        Reply<xcb_generic_error_t> error(
            xcb_request_check(m_c, xcb_grab_key_checked(m_c, 0, m_root, mods, code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        granted = granted && !error;
    }
    return granted;
}

int DesktopSession::grabbedPresses() {
    // Drains queued events without blocking. The 0x7f mask clears the sent-event bit, so synthetic
    // presses count too, and every event is freed.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
            ++m_presses;
        std::free(event);
    }
    return m_presses;
}

bool DesktopSession::endNotificationArea() {
    // The value is 0 when the variable is unset or not a number, which ends the attempt before any
    // signal is sent.
    const long pid = qEnvironmentVariableIntValue("BRELO_DESKTOP_TRAY_PID");
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return false;
    // Succeeds once the tray selection has no owner, waiting at most 10 seconds.
    return QTest::qWaitFor([&] { return !notificationAreaRuns(); }, 10000);
}

bool xdotool(const QStringList& args) {
    // Allows 20 seconds, and only an exit code of 0 counts as success.
    return runProgram("xdotool", args, 20000).exitCode == 0;
}

} // namespace brelo::test
