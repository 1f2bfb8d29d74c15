#include "platform/OverlayWindow.h"

#include "platform/linux/XcbConnection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <xcb/xfixes.h>

namespace brelo::platform {

namespace {

// Ticks between two raises while the overlay stands still: a window opened later is put back
// below it soon, without restacking the screen a hundred times a second.
constexpr int RaiseEveryTicks = 25;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// An override-redirect window: the window manager neither frames, places, lists nor focuses
// it, and it lies above the managed windows. Its input shape is empty, so the pointer's clicks
// go to whatever lies below. Translucent only where a compositor honours the opacity property;
// without one it is opaque, which is why the window is cut down to the shape it shows.
class XcbOverlayWindow : public OverlayWindow {
public:
    explicit XcbOverlayWindow(const OverlayLook& look) {
        if (!m_x.valid())
            return;
        m_c = m_x.get();
        const xcb_screen_t* screen = &m_x.screen();
        m_root = screen->root;

        // The colour as the screen's default colour map gives it, whatever the visual.
        auto channel = [&](int shift) {
            return static_cast<std::uint16_t>(((look.rgb >> shift) & 0xff) * 0x101);
        };
        std::uint32_t pixel = screen->white_pixel;
        XcbReply<xcb_alloc_color_reply_t> colour(xcb_alloc_color_reply(
            m_c,
            xcb_alloc_color(m_c, screen->default_colormap, channel(16), channel(8), channel(0)),
            nullptr));
        if (colour)
            pixel = colour->pixel;

        m_window = xcb_generate_id(m_c);
        const std::uint32_t values[] = {pixel, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0,
                          static_cast<std::uint16_t>(look.width),
                          static_cast<std::uint16_t>(look.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);

        static const char className[] = "brelo-highlight\0Brelo Screen Recorder";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, sizeof className, className);
        const std::string title = "Pointer highlight";
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                            8, static_cast<std::uint32_t>(title.size()), title.data());
        const std::uint32_t opacity = look.opacity * 0x01010101u;
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window,
                            atom(m_c, "_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1,
                            &opacity);

        XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            m_c, xcb_xfixes_query_version(m_c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        m_haveXfixes = version && version->major_version >= 2;
        if (m_haveXfixes) {
            const xcb_xfixes_region_t nothing = xcb_generate_id(m_c);
            xcb_xfixes_create_region(m_c, nothing, 0, nullptr);
            xcb_xfixes_set_window_shape_region(m_c, m_window, XCB_SHAPE_SK_INPUT, 0, 0, nothing);
            xcb_xfixes_destroy_region(m_c, nothing);
        }
        xcb_flush(m_c);
    }

    ~XcbOverlayWindow() override {
        if (m_window != XCB_WINDOW_NONE) {
            xcb_destroy_window(m_c, m_window);
            xcb_flush(m_c);
        }
    }

    bool valid() const { return m_window != XCB_WINDOW_NONE; }

    void show() override {
        xcb_map_window(m_c, m_window);
        raise();
        m_x.discardEvents();
    }

    void moveTo(DesktopPoint topLeft) override {
        if (m_placed && topLeft == m_topLeft) {
            if (++m_stillTicks % RaiseEveryTicks == 0)
                raise();
            return;
        }
        m_placed = true;
        m_topLeft = topLeft;
        const std::uint32_t values[] = {static_cast<std::uint32_t>(topLeft.x),
                                        static_cast<std::uint32_t>(topLeft.y),
                                        XCB_STACK_MODE_ABOVE};
        xcb_configure_window(
            m_c, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_STACK_MODE,
            values);
        xcb_flush(m_c);
        m_x.discardEvents();
    }

    void setEllipseRegion(int width, int height) override { setShape(width, height, 0); }

    void setHighlightRegion(int width, int height, int ringThickness) override {
        setShape(width, height, compositorRunning() ? 0 : ringThickness);
    }

    std::optional<DesktopPoint> pointerPosition() override {
        XcbReply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr));
        if (!reply)
            return std::nullopt;
        return DesktopPoint{reply->root_x, reply->root_y};
    }

private:
    // A compositor owns the screen's _NET_WM_CM_Sn selection; only then is the opacity honoured.
    bool compositorRunning() {
        const std::string name = "_NET_WM_CM_S" + std::to_string(m_x.screenNumber());
        XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            m_c, xcb_get_selection_owner(m_c, atom(m_c, name.c_str())), nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE;
    }

    // The ellipse inscribed in width x height, less the ellipse ringThickness inside it (none for
    // 0). One or two rectangles per row.
    void setShape(int width, int height, int ringThickness) {
        if (!m_haveXfixes || width <= 0 || height <= 0)
            return;
        std::vector<xcb_rectangle_t> rows;
        // Half the width of an ellipse with these radii, offset rows from its middle.
        const auto span = [](double radius, double otherRadius, double offset) {
            const double d = offset / otherRadius;
            return radius * std::sqrt(std::max(0.0, 1.0 - d * d));
        };
        const double a = width / 2.0;
        const double b = height / 2.0;
        const double ia = a - ringThickness;
        const double ib = b - ringThickness;
        const auto add = [&](double from, double to, int y) {
            const auto left = static_cast<std::int16_t>(std::lround(from));
            const auto right = static_cast<std::int16_t>(std::lround(to));
            if (right > left)
                rows.push_back({left, static_cast<std::int16_t>(y),
                                static_cast<std::uint16_t>(right - left), 1});
        };
        for (int y = 0; y < height; ++y) {
            const double dy = y + 0.5 - b;
            const double half = span(a, b, dy);
            const bool hole = ringThickness > 0 && ia > 0 && ib > 0 && std::abs(dy) < ib;
            if (!hole) {
                add(a - half, a + half, y);
                continue;
            }
            const double inner = span(ia, ib, dy);
            add(a - half, a - inner, y);
            add(a + inner, a + half, y);
        }
        const xcb_xfixes_region_t region = xcb_generate_id(m_c);
        xcb_xfixes_create_region(m_c, region, static_cast<std::uint32_t>(rows.size()), rows.data());
        xcb_xfixes_set_window_shape_region(m_c, m_window, XCB_SHAPE_SK_BOUNDING, 0, 0, region);
        xcb_xfixes_destroy_region(m_c, region);
        xcb_flush(m_c);
    }

    void raise() {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_c);
    }

    // The window selects no events; what arrives are errors of requests nobody waits for.
    XcbConnection m_x;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    bool m_haveXfixes = false;
    bool m_placed = false;
    DesktopPoint m_topLeft;
    int m_stillTicks = 0;
};

} // namespace

std::unique_ptr<OverlayWindow> createOverlayWindow(const OverlayLook& look) {
    auto window = std::make_unique<XcbOverlayWindow>(look);
    if (!window->valid())
        return nullptr;
    return window;
}

} // namespace brelo::platform
