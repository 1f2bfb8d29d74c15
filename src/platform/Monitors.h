#pragma once
#include "platform/Geometry.h"

#include <string>
#include <vector>

namespace brelo {

// A monitor: its whole bounds (not the work area) in physical desktop pixels, and the vertical
// pixels per inch the desktop draws it at, the user's scale setting (96 is 100 %).
struct MonitorInfo {
    CaptureRegion bounds;
    int pixelsPerInch = 96;
    bool operator==(const MonitorInfo&) const = default;
};

} // namespace brelo

namespace brelo::platform {

// The monitors of the desktop in the order the system enumerates them, the primary one first.
// Empty when no display can be reached.
std::vector<MonitorInfo> monitorList();

// The bounds of monitorList().
std::vector<CaptureRegion> monitors();

// The name of the display that screen capture grabs, in the encoder's form (":0", "host:1").
// Empty when there is none.
std::string captureDisplayName();

} // namespace brelo::platform
