#pragma once
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace brelo::test {

using XWindow = std::uint32_t;

// The desktop as another program sees it, through an X connection of its own: the window
// manager's lists and states, override-redirect windows, the notification area and key grabs.
class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // The desktop of tools/with-desktop.sh: a window manager and a notification area run.
    static bool available();

    bool windowManagerRuns();
    bool notificationAreaRuns();
    // A compositor holds the screen's _NET_WM_CM_Sn selection.
    bool compositorRuns();

    // The windows the window manager lists (its taskbar's entries).
    std::vector<XWindow> clientList();
    XWindow activeWindow();
    // The listed windows from the bottom of the stack to its top.
    std::vector<XWindow> stacking();
    // The names of the states in _NET_WM_STATE ("_NET_WM_STATE_HIDDEN", ...).
    QStringList netWmState(XWindow window);

    // Viewable children of the root window whose WM_CLASS instance is instance, with their
    // geometry in desktop pixels.
    struct Placed {
        XWindow window = 0;
        QRect geometry;
        bool overrideRedirect = false;
    };
    std::vector<Placed> topLevelsOfClass(const std::string& instance);

    // The icons docked in the notification area, in desktop pixels.
    std::vector<QRect> trayIcons();

    // Grabs Ctrl+Alt+key on the root window as a program of its own would, with and without Num
    // Lock; true when the server granted it.
    bool grabCtrlAlt(char key);
    // Key presses this connection's grabs have received so far.
    int grabbedPresses();

    // Ends the notification area's panel of tools/with-desktop.sh; true once it has gone.
    bool endNotificationArea();

    // The window's WM_CLASS instance name, or empty.
    std::string classOf(XWindow window);
    // A 32-bit CARDINAL property, when the window has it.
    std::optional<std::uint32_t> cardinal(XWindow window, const char* name);

private:
    std::uint32_t atom(const char* name);
    std::vector<std::uint32_t> windowsProperty(XWindow window, const char* name);
    XWindow selectionOwner(const char* selection);
    void collectIcons(XWindow window, std::vector<QRect>& icons);
    QRect rootGeometry(XWindow window);

    xcb_connection_t* m_c = nullptr;
    XWindow m_root = 0;
    int m_screen = 0;
    int m_presses = 0;
};

// Runs xdotool with args; true when it succeeded.
bool xdotool(const QStringList& args);

} // namespace brelo::test
