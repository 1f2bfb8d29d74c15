/*
 * Works out the rectangle of a window that a capture should cover, and picks one icon from a
 * window's packed icon list. VisibleWindowRect grows the client area by the window manager's frame
 * and then trims the window's own shadow. CompositedWindowRect keeps the window's origin but takes
 * the extended frame's size. ChooseIcon walks the packed size list once, keeping the best whole
 * entry it has seen so far.
 */
#include "platform/WindowGeometry.h"

#include <algorithm>

namespace brelo::platform {

CaptureRegion VisibleWindowRect(const CaptureRegion& client, const FrameExtents& frame,
                                const FrameExtents& ownShadow) {
    // Example: client {100, 50, 800, 600} with a frame of left 1, right 1, top 30, bottom 1 gives
    // {99, 20, 802, 631}; a zero shadow leaves it unchanged.
    CaptureRegion r{client.Left - frame.left, client.Top - frame.top,
                    client.Width + frame.left + frame.right,
                    client.Height + frame.top + frame.bottom};
    r.Left += ownShadow.left;
    r.Top += ownShadow.top;
    // Clamped at 0, so a shadow wider than the framed window yields an empty rectangle instead of
    // a negative size.
    r.Width = std::max<std::int64_t>(0, r.Width - ownShadow.left - ownShadow.right);
    r.Height = std::max<std::int64_t>(0, r.Height - ownShadow.top - ownShadow.bottom);
    return r;
}

CaptureRegion CompositedWindowRect(const CaptureRegion& windowRect,
                                   const std::optional<CaptureRegion>& extendedFrameBounds) {
    if (!extendedFrameBounds)
        return windowRect;
    // Only the size comes from the extended bounds; the origin stays the window rectangle's.
    return {windowRect.Left, windowRect.Top, extendedFrameBounds->Width,
            extendedFrameBounds->Height};
}

IconImage ChooseIcon(const std::vector<std::uint32_t>& sizes, int size) {
    IconImage best;
    std::size_t i = 0;
    // Icons larger than this are nonsense (or an attack on our memory) and end the list.
    constexpr std::uint32_t largest = 1024;
    while (i + 2 <= sizes.size()) {
        const std::uint32_t w = sizes[i];
        const std::uint32_t h = sizes[i + 1];
        if (w == 0 || h == 0 || w > largest || h > largest)
            break;
        const std::size_t count = static_cast<std::size_t>(w) * h;
        // The entry must hold all w * h pixels; otherwise the list is cut short and what was
        // chosen so far stands.
        if (sizes.size() - i - 2 < count)
            break;
        const bool bigEnough = static_cast<int>(w) >= size && static_cast<int>(h) >= size;
        const bool bestBigEnough = best.width >= size && best.height >= size;
        // Example for size 24: a 16x16 entry wins while nothing is chosen, then a 32x32 entry wins
        // because it is big enough and 16x16 is not. A later 48x48 loses to 32x32, since it is
        // bigger.
        const bool better =
            best.empty() ||
            (bigEnough &&
             (!bestBigEnough || w * h < static_cast<std::uint32_t>(best.width * best.height))) ||
            (!bigEnough && !bestBigEnough &&
             w * h > static_cast<std::uint32_t>(best.width * best.height));
        if (better) {
            best.width = static_cast<int>(w);
            best.height = static_cast<int>(h);
            best.argb.assign(sizes.begin() + static_cast<std::ptrdiff_t>(i + 2),
                             sizes.begin() + static_cast<std::ptrdiff_t>(i + 2 + count));
        }
        i += 2 + count;
    }
    return best;
}

} // namespace brelo::platform
