#include "platform/CaptureStreamWatch.h"

namespace brelo::platform {

namespace {

// DirectShow's capture of a device ends with the device; it is never moved to another one.
class NoWatch final : public CaptureStreamWatch {
public:
    std::int64_t movedAtUs() const override { return 0; }
};

} // namespace

std::unique_ptr<CaptureStreamWatch> watchCaptureStream(std::int64_t) {
    return std::make_unique<NoWatch>();
}

} // namespace brelo::platform
