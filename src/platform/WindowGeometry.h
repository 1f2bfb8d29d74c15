#pragma once
#include "platform/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace brelo::platform {

// Widths of the bands around a window: a window manager's frame, or a shadow that a window
// draws inside its own area.
struct FrameExtents {
    std::int64_t left = 0;
    std::int64_t right = 0;
    std::int64_t top = 0;
    std::int64_t bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};

// The rectangle a user sees of a window on X11: its area on the desktop grown by the window
// manager's frame, then shrunk by the shadow it draws around itself.
CaptureRegion VisibleWindowRect(const CaptureRegion& client, const FrameExtents& frame,
                                const FrameExtents& ownShadow);

// The same on Windows: the window rectangle's left and top, with the size of the compositor's
// extended frame bounds when those are known (they leave out the invisible resize borders).
CaptureRegion CompositedWindowRect(const CaptureRegion& windowRect,
                                   const std::optional<CaptureRegion>& extendedFrameBounds);

// An icon as 32-bit ARGB pixels, row by row.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    bool empty() const { return argb.empty(); }
};

// One icon out of a list of sizes in the _NET_WM_ICON layout (width, height, then width * height
// pixels, again and again): the smallest that is at least size in both directions, else the
// largest. A list cut short or with nonsense sizes yields what was whole before it.
IconImage ChooseIcon(const std::vector<std::uint32_t>& sizes, int size);

} // namespace brelo::platform
