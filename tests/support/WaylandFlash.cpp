/*
 * Opens a Wayland client window full screen and fills it with a flat grey on request, then asks
 * the compositor when that picture reached the screen and turns its answer into a wall-clock time.
 * Parts holds the connection, the bound globals, the surface objects and two shared-memory
 * pictures; the listeners write the compositor's answers into it, and dispatchUntil pumps events
 * until a condition set by those listeners holds. The constructor connects, binds the globals,
 * waits for the fullscreen configure, sizes the pictures and shows a first black picture; show
 * then draws into whichever picture the compositor has released. WaylandFlashAndClick times a
 * white flash against a click and reports the gap in milliseconds.
 */
#include "support/WaylandFlash.h"

#include "xdg-shell-client-protocol.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <wayland-client.h>

namespace brelo::avsync {

namespace {

std::int64_t nowNs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    // Seconds and nanoseconds of the chosen clock combined into one count of nanoseconds.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

struct WaylandFlashWindow::Parts {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    int width = 0;
    int height = 0;
    // Set by the first xdg_surface configure once it has been acknowledged.
    bool configured = false;
    // Two pictures, each used again once the compositor has let go of it.
    struct Picture {
        wl_buffer* buffer = nullptr;
        void* pixels = nullptr;
        bool busy = false;
    } pictures[2];
    // Size of one picture in bytes; the mapping and the pool hold two of them back to back.
    std::size_t bytes = 0;
    void* memory = nullptr;
    // The last picture's answer: shown at (wall clock, µs), or not shown.
    bool answered = false;
    std::int64_t shownUs = 0;

    // Two pictures of the window's size, in place of any before.
    bool allocate();
    void release();

    // Waits (bounded) for the compositor's events until done says so.
    template <typename Done> bool dispatchUntil(Done done, int timeoutMs = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Pending events are dispatched first; only when none satisfied done does the loop block
        // on the socket, until the deadline.
        while (!done()) {
            if (wl_display_dispatch_pending(display) < 0 || wl_display_flush(display) < 0)
                return false;
            if (done())
                break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // A non-zero return means events are already queued, so the loop goes back to dispatch
            // them before reading more.
            if (wl_display_prepare_read(display) != 0)
                continue;
            pollfd p{wl_display_get_fd(display), POLLIN, 0};
            // After a successful prepare_read exactly one of read_events or cancel_read must
            // follow, which is why the timeout path cancels.
            if (::poll(&p, 1, static_cast<int>(left.count())) > 0)
                wl_display_read_events(display);
            else
                wl_display_cancel_read(display);
        }
        // Returns false only on a connection error or once timeoutMs has passed without done
        // becoming true.
        return true;
    }
};

namespace {

using Parts = WaylandFlashWindow::Parts;

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* d = static_cast<Parts*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0)
            d->compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 4));
        else if (std::strcmp(interface, wl_shm_interface.name) == 0)
            d->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
            d->shell = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    },
    [](void*, wl_registry*, uint32_t) {},
};

const xdg_wm_base_listener shellListener = {
    [](void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); },
};

const xdg_surface_listener shellSurfaceListener = {
    [](void* data, xdg_surface* surface, uint32_t serial) {
        xdg_surface_ack_configure(surface, serial);
        static_cast<Parts*>(data)->configured = true;
    },
};

const xdg_toplevel_listener toplevelListener = {
    [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
        auto* d = static_cast<Parts*>(data);
        // A size of 0 leaves the choice to the client, so the previous size is kept.
        if (width > 0 && height > 0) {
            d->width = width;
            d->height = height;
        }
    },
    [](void*, xdg_toplevel*) {},
    [](void*, xdg_toplevel*, int32_t, int32_t) {},
    [](void*, xdg_toplevel*, wl_array*) {},
};

// The compositor says a picture was drawn to the screen with the time of that refresh, in
// milliseconds of the monotonic clock (the low 32 bits).
const wl_callback_listener shownListener = {
    [](void* data, wl_callback* callback, uint32_t ms) {
        auto* d = static_cast<Parts*>(data);
        const std::int64_t nowMs = nowNs(CLOCK_MONOTONIC) / 1'000'000;
        // The callback carries only the low 32 bits of milliseconds; the elapsed time is taken
        // modulo 2^32 and subtracted from now. With nowMs 8589934596 and ms 4294967290, the
        // difference 4294967306 becomes 10, so shownMs is 8589934586.
        const std::int64_t shownMs = nowMs - static_cast<std::uint32_t>(nowMs - ms);
        // Onto the wall clock, by the two clocks read together now.
        d->shownUs = shownMs * 1000 + (nowNs(CLOCK_REALTIME) - nowNs(CLOCK_MONOTONIC)) / 1000;
        d->answered = true;
        wl_callback_destroy(callback);
    },
};

const wl_buffer_listener bufferListener = {
    [](void* data, wl_buffer*) { static_cast<Parts::Picture*>(data)->busy = false; },
};

} // namespace

bool WaylandFlashWindow::Parts::allocate() {
    // Any earlier pictures and mapping are dropped, so a new size replaces the old one.
    release();
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // Four bytes per XRGB8888 pixel: at 1920x1080 the stride is 7680, a picture is 8294400 bytes
    // and the pool is twice that.
    bytes = stride * static_cast<std::size_t>(height);
    const int fd = memfd_create("brelo-flash", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(2 * bytes)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    memory = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        memory = nullptr;
        ::close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(2 * bytes));
    ::close(fd);
    for (int i = 0; i < 2; ++i) {
        Picture& p = pictures[i];
        // Picture i starts i*bytes into the mapping, matching its buffer's offset in the pool.
        p.pixels = static_cast<char*>(memory) + i * bytes;
        p.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(i * bytes), width, height,
                                             static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(p.buffer, &bufferListener, &p);
    }
    wl_shm_pool_destroy(pool);
    return true;
}
void WaylandFlashWindow::Parts::release() {
    for (Picture& p : pictures) {
        if (p.buffer)
            wl_buffer_destroy(p.buffer);
        // Resetting clears the busy flag and pointers, so later calls see no buffer.
        p = Picture{};
    }
    if (memory)
        munmap(memory, 2 * bytes);
    memory = nullptr;
}

WaylandFlashWindow::WaylandFlashWindow() : d(std::make_unique<Parts>()) {
    d->display = wl_display_connect(nullptr);
    if (!d->display) {
        m_error = QStringLiteral("no Wayland display");
        return;
    }
    d->registry = wl_display_get_registry(d->display);
    wl_registry_add_listener(d->registry, &registryListener, d.get());
    // The roundtrip makes the registry list every global, so the three binds have happened by the
    // check below.
    wl_display_roundtrip(d->display);
    if (!d->compositor || !d->shm || !d->shell) {
        m_error = QStringLiteral("the desktop lacks a compositor, shared memory or windows");
        return;
    }
    xdg_wm_base_add_listener(d->shell, &shellListener, nullptr);
    d->surface = wl_compositor_create_surface(d->compositor);
    d->shellSurface = xdg_wm_base_get_xdg_surface(d->shell, d->surface);
    xdg_surface_add_listener(d->shellSurface, &shellSurfaceListener, d.get());
    d->toplevel = xdg_surface_get_toplevel(d->shellSurface);
    xdg_toplevel_add_listener(d->toplevel, &toplevelListener, d.get());
    xdg_toplevel_set_app_id(d->toplevel, "brelo-flash");
    xdg_toplevel_set_fullscreen(d->toplevel, nullptr);
    // A commit without a buffer asks the compositor for the first configure, which must be
    // acknowledged before any picture is attached.
    wl_surface_commit(d->surface);
    if (!d->dispatchUntil([&] { return d->configured; })) {
        m_error = QStringLiteral("the desktop did not show the window full screen");
        return;
    }
    // A desktop may leave the size to the window until it shows it: a small picture first.
    if (d->width == 0) {
        d->width = d->height = 16;
        if (!d->allocate()) {
            m_error = QStringLiteral("no shared memory for the pictures");
            return;
        }
        // The size goes back to 0 after the 16x16 pictures are made, so the wait below ends only
        // when a configure brings a real size.
        d->width = d->height = 0;
        std::memset(d->pictures[0].pixels, 0, d->bytes);
        wl_surface_attach(d->surface, d->pictures[0].buffer, 0, 0);
        wl_surface_commit(d->surface);
        d->dispatchUntil([&] { return d->width > 0; });
    }
    if (d->width == 0 || !d->allocate()) {
        m_error = QStringLiteral("the desktop did not show the window full screen");
        return;
    }
    // A black first picture doubles as the check that the compositor reports when it shows a
    // frame.
    if (show(0) == 0)
        m_error = QStringLiteral("the desktop did not say when it showed the window");
}

WaylandFlashWindow::~WaylandFlashWindow() {
    // Without a connection nothing else was created.
    if (!d->display)
        return;
    d->release();
    // Disconnecting ends every object of the connection at the compositor.
    wl_display_disconnect(d->display);
}

QString WaylandFlashWindow::size() const {
    return QStringLiteral("%1x%2").arg(d->width).arg(d->height);
}

std::int64_t WaylandFlashWindow::show(std::uint8_t grey) {
    // No pictures exist when the constructor stopped early; 0 then signals failure.
    if (!d->pictures[0].buffer)
        return 0;
    Parts::Picture* free = nullptr;
    // Waits for the compositor to release a picture; when both are free the last one found is
    // used.
    d->dispatchUntil([&] {
        for (Parts::Picture& p : d->pictures)
            if (!p.busy)
                free = &p;
        return free != nullptr;
    });
    if (!free)
        return 0;
    std::memset(free->pixels, grey, d->bytes);
    // The frame callback is requested before the commit so that it belongs to this picture, and
    // answered is cleared so an earlier answer is not taken for it.
    d->answered = false;
    wl_callback_add_listener(wl_surface_frame(d->surface), &shownListener, d.get());
    wl_surface_attach(d->surface, free->buffer, 0, 0);
    wl_surface_damage_buffer(d->surface, 0, 0, d->width, d->height);
    wl_surface_commit(d->surface);
    free->busy = true;
    wl_display_flush(d->display);
    if (!d->dispatchUntil([&] { return d->answered; }))
        return 0;
    return d->shownUs;
}

double WaylandFlashAndClick::flash() {
    const Clock::time_point click = m_player.click();
    // The click's time point is moved onto the wall clock by its distance from now, so it can be
    // compared with the compositor's wall-clock answer.
    const auto clickWall = std::chrono::system_clock::now() + (click - Clock::now());
    std::this_thread::sleep_until(click);
    const std::int64_t shownUs = m_window.show(255);
    // White stays up for 600 ms before the screen returns to black, even when the flash's time is
    // unknown.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    m_window.show(0);
    if (shownUs == 0)
        return -1;
    const auto clickUs =
        std::chrono::duration_cast<std::chrono::microseconds>(clickWall.time_since_epoch()).count();
    // A click at 1000000 µs and a flash shown at 1035000 µs give 35.0 ms.
    return static_cast<double>(shownUs - clickUs) / 1000.0;
}

} // namespace brelo::avsync
