#pragma once
#include "recording/CaptureTypes.h"

#include <string>
#include <vector>

namespace brelo::platform {

// The monitors of the desktop in physical pixels, desktop coordinates; the primary one first.
// Empty when no display can be reached.
std::vector<CaptureRegion> monitors();

// The name of the display that screen capture grabs, in the encoder's form (":0", "host:1").
// Empty when there is none.
std::string captureDisplayName();

} // namespace brelo::platform
