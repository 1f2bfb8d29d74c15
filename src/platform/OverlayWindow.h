#pragma once
#include <cstdint>
#include <memory>
#include <optional>

namespace brelo::platform {

// A point in desktop pixels, the coordinates that screen capture uses.
struct DesktopPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const DesktopPoint&) const = default;
};

// How an overlay looks.
struct OverlayLook {
    int width = 0;
    int height = 0;
    std::uint32_t rgb = 0;    // its colour, 0xRRGGBB
    std::uint8_t opacity = 0; // 0 (invisible) to 255 (opaque)
};

// A borderless window that stays above ordinary windows, lets every mouse input pass through to
// the windows below, takes no focus, has no taskbar entry, and is recorded by screen capture like
// any other window. Hidden until shown; it goes away with the object.
class OverlayWindow {
public:
    virtual ~OverlayWindow() = default;
    virtual void show() = 0;
    // Places the window's top-left corner, in desktop pixels, and keeps it above the others.
    virtual void moveTo(DesktopPoint topLeft) = 0;
    // Cuts the window down to the ellipse inscribed in the rectangle from (0, 0) to (width,
    // height) in window coordinates; what lies outside it is no part of the window any more.
    virtual void setEllipseRegion(int width, int height) = 0;
    // The shape of a highlight that leaves visible what it marks: the inscribed disc where the
    // overlay is translucent, else (an X desktop without a compositor draws it opaque) a ring of
    // the given thickness around a hole.
    virtual void setHighlightRegion(int width, int height, int ringThickness) {
        (void)ringThickness;
        setEllipseRegion(width, height);
    }
    // Where the pointer's hot spot is; nothing when the system can't say.
    virtual std::optional<DesktopPoint> pointerPosition() = 0;
};

// Null when no window can be made (no display).
std::unique_ptr<OverlayWindow> createOverlayWindow(const OverlayLook& look);

} // namespace brelo::platform
