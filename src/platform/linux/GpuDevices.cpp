/*
 * Reports whether a GPU of the given vendor has a device node the process can see: AMD and Intel
 * count when /dev/dri holds a render node, NVIDIA when either of its control nodes exists.
 */
#include "platform/GpuDevices.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace brelo::platform {

namespace fs = std::filesystem;

namespace {

// VA-API and Quick Sync both reach the hardware through a DRM render node.
bool renderNodePresent() {
    std::error_code ec;
    // A missing or unreadable /dev/dri sets ec and ends the loop before its first pass, so that
    // case counts as no render node rather than throwing.
    fs::directory_iterator it("/dev/dri", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD"))
            return true;
    }
    return false;
}

bool exists(const char* path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

} // namespace

bool gpuDevicePresent(GpuVendor vendor) {
    switch (vendor) {
    case GpuVendor::AMD:
    case GpuVendor::Intel:
        return renderNodePresent();
    case GpuVendor::NVIDIA:
        return exists("/dev/nvidia0") || exists("/dev/nvidiactl");
    }
    return true;
}

} // namespace brelo::platform
