#pragma once
#include <cstdint>

namespace brelo {

// A rectangle in physical desktop pixels: a monitor, a window, a region to capture. It sits
// here, at the bottom, because the platform's monitor and window queries answer in it.
struct CaptureRegion {
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    bool operator==(const CaptureRegion&) const = default;
};

} // namespace brelo
