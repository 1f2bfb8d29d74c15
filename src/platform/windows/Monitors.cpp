#include "platform/Monitors.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The headers below need windows.h first.
#include <shellscalingapi.h>

namespace brelo::platform {

namespace {

// The effective (scale-setting) vertical pixels per inch of a monitor; 96 where the system is
// too old to tell monitors apart. Looked up at run time: Shcore.dll exists from Windows 8.1 on.
int effectivePixelsPerInch(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    static const auto getDpi = [] {
        HMODULE shcore = LoadLibraryW(L"Shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 96, y = 96;
    if (getDpi && SUCCEEDED(getDpi(monitor, MDT_EFFECTIVE_DPI, &x, &y)))
        return static_cast<int>(y);
    return 96;
}

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& list = *reinterpret_cast<std::vector<MonitorInfo>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcMonitor; // the whole monitor, not the work area
        list.push_back(
            {{r.left, r.top, r.right - r.left, r.bottom - r.top}, effectivePixelsPerInch(monitor)});
    }
    return TRUE;
}

} // namespace

std::vector<MonitorInfo> monitorList() {
    std::vector<MonitorInfo> result;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&result));
    return result;
}

std::string captureDisplayName() {
    // gdigrab records "desktop"; there is no display to name.
    return "desktop";
}

} // namespace brelo::platform
