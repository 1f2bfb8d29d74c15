#pragma once

namespace brelo::platform {

// The makers of the graphics hardware whose encoders the probe tries.
enum class GpuVendor { AMD, Intel, NVIDIA };

// False only when the vendor's device is plainly absent, so that trying its encoders would be
// a waste of time; true says nothing about a working encoder, only that a test is worth running.
bool gpuDevicePresent(GpuVendor vendor);

} // namespace brelo::platform
