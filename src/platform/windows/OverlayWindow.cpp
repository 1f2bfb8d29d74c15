/*
 * Creates the overlay window on Windows. createOverlayWindow builds a Win32OverlayWindow, which
 * registers its class once, makes a solid brush in the look's colour and creates a hidden layered
 * pop-up of the look's size. The brush reaches the static window procedure through the window's
 * user data, and the procedure fills the client area with it, so the window shows one flat colour.
 * Callers then show it, move it and shape it; if registration or creation fails, the factory
 * returns null.
 */
#include "platform/OverlayWindow.h"

#include "platform/windows/Win32Helpers.h"

namespace brelo::platform {

namespace {

constexpr const wchar_t* ClassName = L"TFormHighlightMouse";

COLORREF colourOf(std::uint32_t rgb) {
    // Takes 0xRRGGBB, so 0x3366cc gives red 0x33, green 0x66 and blue 0xcc, which RGB repacks into
    // COLORREF's reversed byte order.
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// A layered pop-up: alpha-blended at the given opacity, topmost, without a taskbar button, never
// activated, and with WS_EX_TRANSPARENT, so that mouse input passes through to the windows
// below. Its window region cuts it down to the shape it shows.
class Win32OverlayWindow : public OverlayWindow {
public:
    explicit Win32OverlayWindow(const OverlayLook& look) {
        // On either early return m_hwnd stays null, so valid() is false and the factory drops the
        // object; a brush already made is freed by the destructor.
        if (!registerWindowClass(ClassName, &Win32OverlayWindow::procedure))
            return;
        m_brush = CreateSolidBrush(colourOf(look.rgb));
        m_hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST |
                                     WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
                                 ClassName, L"", WS_POPUP, 0, 0, look.width, look.height, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!m_hwnd)
            return;
        // The static procedure can reach the brush only through this slot; until it is set,
        // erasing falls back to the white stock brush.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_brush));
        // The alpha applies to the whole window: 0 is invisible and 255 opaque.
        SetLayeredWindowAttributes(m_hwnd, 0, look.opacity, LWA_ALPHA);
    }

    ~Win32OverlayWindow() override {
        if (m_hwnd)
            DestroyWindow(m_hwnd);
        if (m_brush)
            DeleteObject(m_brush);
    }

    bool valid() const { return m_hwnd != nullptr; }

    void show() override { ShowWindow(m_hwnd, SW_SHOWNOACTIVATE); }

    void moveTo(DesktopPoint topLeft) override {
        // Re-asserts topmost on every move, keeps the size and never activates.
        SetWindowPos(m_hwnd, HWND_TOPMOST, static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
                     0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }

    void setEllipseRegion(int width, int height) override {
        // The window owns the region from here on and deletes it with itself.
        HRGN region = CreateEllipticRgn(0, 0, width, height);
        // If SetWindowRgn fails, the system has not taken the region, so it is deleted here.
        if (region && !SetWindowRgn(m_hwnd, region, TRUE))
            DeleteObject(region);
    }

    std::optional<DesktopPoint> pointerPosition() override {
        POINT p{};
        if (!GetCursorPos(&p))
            return std::nullopt;
        return DesktopPoint{p.x, p.y};
    }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_ERASEBKGND) {
            auto* brush = reinterpret_cast<HBRUSH>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            RECT r{};
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(w), &r,
                     brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            // Nonzero tells the system the background is erased, so the painting below has nothing
            // left to draw.
            return 1;
        }
        if (message == WM_PAINT) {
            PAINTSTRUCT ps;
            // BeginPaint validates the update region, without which WM_PAINT would keep arriving.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        // Clicking the window does not activate it.
        if (message == WM_MOUSEACTIVATE)
            return MA_NOACTIVATE;
        return DefWindowProcW(hwnd, message, w, l);
    }

    HWND m_hwnd = nullptr;
    HBRUSH m_brush = nullptr;
};

} // namespace

std::unique_ptr<OverlayWindow> createOverlayWindow(const OverlayLook& look) {
    auto window = std::make_unique<Win32OverlayWindow>(look);
    if (!window->valid())
        return nullptr;
    return window;
}

} // namespace brelo::platform
