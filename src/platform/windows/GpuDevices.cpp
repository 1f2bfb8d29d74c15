#include "platform/GpuDevices.h"

namespace brelo::platform {

// Windows names no device file to look for; the encoders' own tests are the only check.
bool gpuDevicePresent(GpuVendor) {
    return true;
}

} // namespace brelo::platform
