#pragma once
#include "platform/Geometry.h"
#include "platform/WindowGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brelo::platform {

// A top-level window of the desktop as the window picker lists it.
struct TopLevelWindow {
    std::uint64_t handle = 0;
    std::string title;       // UTF-8, as the window reports it (untrimmed)
    std::string programFile; // the owning process's program file; a bare name or empty when the
                             // process can't be inspected
    std::int64_t processId = 0;
};

// The visible top-level windows in the order the window system lists them. A window that is
// minimised, on another workspace or not mapped is not visible. Titles are not filtered here.
std::vector<TopLevelWindow> topLevelWindows();

// PozisyonHesaplaV2: the capture rectangle of a window, the one named by handle while it still
// exists, otherwise the first visible top-level window whose title is exactly title. The
// rectangle is what the user sees of the window: with the window manager's frame, without
// shadows that the window draws around itself. Empty when no window is found.
std::optional<CaptureRegion> PozisyonHesaplaV2(std::uint64_t handle, const std::string& title);

// The small icon of a window's program, closest to size by size pixels; empty when it has none.
IconImage programIcon(const TopLevelWindow& window, int size);

// The decoration the window manager puts around one of our own windows, asked for before the
// window is framed when need be; all 0 without a window manager that tells.
FrameExtents frameExtents(std::uint64_t handle);

} // namespace brelo::platform
