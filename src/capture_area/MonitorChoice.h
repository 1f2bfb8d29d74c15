#pragma once
#include "recording/CaptureTypes.h"

#include <vector>

namespace brelo {

// The monitor that holds a window: the one with the largest share of the window, otherwise the
// one nearest to it. An empty list gives an empty region.
CaptureRegion MonitorHoldingWindow(const std::vector<CaptureRegion>& monitors,
                                   const CaptureRegion& window);

} // namespace brelo
