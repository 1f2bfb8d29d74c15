/*
 * Reduces the monitor list to its bounds, keeping the enumeration order with the primary monitor
 * first.
 */
#include "platform/Monitors.h"

namespace brelo::platform {

std::vector<CaptureRegion> monitors() {
    std::vector<CaptureRegion> result;
    for (const MonitorInfo& m : monitorList())
        result.push_back(m.bounds);
    return result;
}

} // namespace brelo::platform
