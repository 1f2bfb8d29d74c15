// brelo-test-window: a plain X client for the capture-area tests, with everything the window
// picker reads set to known values. Its area is four coloured quarters (red, green, blue, yellow
// from the top left, clockwise), so a recording of it can be checked pixel by pixel.
//
//   brelo-test-window --title TEXT [--geometry WxH+X+Y] [--shadow N] [--hidden]
//                     [--compound-title HEX]
//
// --shadow N draws no window-manager frame and declares an N pixel band all round as a shadow
// of its own (_GTK_FRAME_EXTENTS), as client-side decorated programs do. --hidden never maps the
// window. --compound-title gives the window only an old-style title, as Xt and Motif programs set
// it: WM_NAME of type COMPOUND_TEXT holding the bytes that HEX spells, no _NET_WM_NAME. Prints
// "ready 0xID" once the window is mapped and drawn (or created, when hidden) and
// runs until it is ended or its standard input closes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

void setCardinals(xcb_connection_t* c, xcb_window_t w, const char* name, xcb_atom_t type,
                  const std::vector<uint32_t>& v) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, name), type, 32,
                        static_cast<uint32_t>(v.size()), v.data());
}

const uint32_t Quarters[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

void draw(xcb_connection_t* c, xcb_window_t w, xcb_gcontext_t gc, int width, int height) {
    const int hw = width / 2;
    const int hh = height / 2;
    const xcb_rectangle_t parts[4] = {
        {0, 0, static_cast<uint16_t>(hw), static_cast<uint16_t>(hh)},
        {static_cast<int16_t>(hw), 0, static_cast<uint16_t>(width - hw), static_cast<uint16_t>(hh)},
        {static_cast<int16_t>(hw), static_cast<int16_t>(hh), static_cast<uint16_t>(width - hw),
         static_cast<uint16_t>(height - hh)},
        {0, static_cast<int16_t>(hh), static_cast<uint16_t>(hw),
         static_cast<uint16_t>(height - hh)}};
    for (int i = 0; i < 4; ++i) {
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &Quarters[i]);
        xcb_poly_fill_rectangle(c, w, gc, 1, &parts[i]);
    }
    xcb_flush(c);
}

} // namespace

int main(int argc, char** argv) {
    std::string title = "brelo test window";
    int width = 400, height = 300, x = 100, y = 100, shadow = -1;
    bool hidden = false;
    std::string compoundTitle;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--title" && i + 1 < argc)
            title = argv[++i];
        else if (a == "--geometry" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d+%d+%d", &width, &height, &x, &y);
        else if (a == "--shadow" && i + 1 < argc)
            shadow = std::atoi(argv[++i]);
        else if (a == "--hidden")
            hidden = true;
        else if (a == "--compound-title" && i + 1 < argc)
            for (const char* h = argv[++i]; h[0] && h[1]; h += 2)
                compoundTitle += static_cast<char>(std::stoi(std::string(h, 2), nullptr, 16));
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->black_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    if (compoundTitle.empty()) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_NAME"), utf8, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, utf8, 8,
                            static_cast<uint32_t>(title.size()), title.data());
    } else {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, atom(c, "COMPOUND_TEXT"),
                            8, static_cast<uint32_t>(compoundTitle.size()), compoundTitle.data());
    }
    static const char wmClass[] = "brelo-test-window\0BreloTestWindow";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass, wmClass);
    setCardinals(c, w, "_NET_WM_PID", XCB_ATOM_CARDINAL, {static_cast<uint32_t>(getpid())});
    // The size and place were asked for by the user: the window manager keeps them.
    std::vector<uint32_t> hints(18, 0);
    hints[0] = 1 | 2; // USPosition, USSize
    hints[1] = static_cast<uint32_t>(x);
    hints[2] = static_cast<uint32_t>(y);
    hints[3] = static_cast<uint32_t>(width);
    hints[4] = static_cast<uint32_t>(height);
    setCardinals(c, w, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, hints);
    // A 16 by 16 icon, one colour, and a 32 by 32 one of another: the picker takes the small one.
    std::vector<uint32_t> icon{16, 16};
    icon.insert(icon.end(), 16 * 16, 0xFF00FFFFu);
    icon.push_back(32);
    icon.push_back(32);
    icon.insert(icon.end(), 32 * 32, 0xFFFF00FFu);
    setCardinals(c, w, "_NET_WM_ICON", XCB_ATOM_CARDINAL, icon);
    if (shadow >= 0) {
        const uint32_t s = static_cast<uint32_t>(shadow);
        setCardinals(c, w, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {s, s, s, s});
        // Motif hints: decorations given, none.
        setCardinals(c, w, "_MOTIF_WM_HINTS", atom(c, "_MOTIF_WM_HINTS"), {2, 0, 0, 0, 0});
    }
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, nullptr);
    if (!hidden)
        xcb_map_window(c, w);
    xcb_flush(c);

    bool mapped = false, announced = false;
    if (hidden) {
        std::printf("ready 0x%x\n", w);
        std::fflush(stdout);
        announced = true;
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const int type = e->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                mapped = true;
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                width = ce->width;
                height = ce->height;
            } else if (type == XCB_EXPOSE) {
                draw(c, w, gc, width, height);
                if (mapped && !announced) {
                    std::printf("ready 0x%x\n", w);
                    std::fflush(stdout);
                    announced = true;
                }
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c))
            return 1;
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    xcb_disconnect(c);
    return 0;
}
