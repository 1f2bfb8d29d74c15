/*
 * Picks a monitor for a window in two passes. The first goes by the largest overlap area; when no
 * monitor overlaps at all, the second goes by the smallest squared gap between the rectangles.
 */
#include "capture_area/MonitorChoice.h"

#include <algorithm>
#include <limits>

namespace brelo {

namespace {

std::int64_t overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// Distance between two ranges along one axis, 0 when they overlap.
std::int64_t gap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    if (a1 < b0)
        return b0 - a1;
    if (b1 < a0)
        return a0 - b1;
    return 0;
}

} // namespace

CaptureRegion MonitorHoldingWindow(const std::vector<CaptureRegion>& monitors,
                                   const CaptureRegion& w) {
    const CaptureRegion* best = nullptr;
    std::int64_t bestArea = 0;
    for (const auto& m : monitors) {
        const std::int64_t area = overlap(w.Left, w.Left + w.Width, m.Left, m.Left + m.Width) *
                                  overlap(w.Top, w.Top + w.Height, m.Top, m.Top + m.Height);
        // With the strict comparison, equal areas keep the earlier monitor. Example: a window
        // spanning x 1900..2100 over monitors 0..1920 and 1920..3840 overlaps them by 20 and 180,
        // so the second wins.
        if (area > bestArea) {
            bestArea = area;
            best = &m;
        }
    }
    if (best)
        return *best;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const auto& m : monitors) {
        const std::int64_t dx = gap(w.Left, w.Left + w.Width, m.Left, m.Left + m.Width);
        const std::int64_t dy = gap(w.Top, w.Top + w.Height, m.Top, m.Top + m.Height);
        // The squared distance orders monitors the same as the true distance; a window touching a
        // monitor's edge gets 0, and ties keep the earlier monitor.
        const std::int64_t d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = &m;
        }
    }
    return best ? *best : CaptureRegion{};
}

} // namespace brelo
