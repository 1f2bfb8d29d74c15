#include "capture_area/RegionRules.h"

#include <charconv>
#include <cstdint>

namespace brelo {

namespace {

bool validIndex(const std::vector<MonitorInfo>& monitors, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < monitors.size();
}

} // namespace

CaptureRegion MonitorOrigin(const std::vector<MonitorInfo>& monitors, int index) {
    if (!validIndex(monitors, index))
        return {};
    const CaptureRegion& b = monitors[static_cast<std::size_t>(index)].bounds;
    return {b.Left, b.Top, 0, 0};
}

CaptureRegion RegionFromFields(const std::vector<MonitorInfo>& monitors, int index,
                               const RegionFields& fields) {
    const CaptureRegion origin = MonitorOrigin(monitors, index);
    return {origin.Left + fields.X, origin.Top + fields.Y, fields.Width, fields.Height};
}

RegionFields FieldsFromRegion(const std::vector<MonitorInfo>& monitors, int index,
                              const CaptureRegion& region) {
    const CaptureRegion origin = MonitorOrigin(monitors, index);
    return {region.Left - origin.Left, region.Top - origin.Top, region.Width, region.Height};
}

RegionFields FullMonitorFields(const std::vector<MonitorInfo>& monitors, int index) {
    if (!validIndex(monitors, index))
        return {};
    const CaptureRegion& b = monitors[static_cast<std::size_t>(index)].bounds;
    return {0, 0, b.Width, b.Height};
}

int ScalePercent(const std::vector<MonitorInfo>& monitors, int index) {
    if (!validIndex(monitors, index))
        return 100;
    const std::int64_t ppi = monitors[static_cast<std::size_t>(index)].pixelsPerInch;
    // Rounded half away from zero, as the system's MulDiv does.
    const std::int64_t scaled = ppi * 100;
    return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : (scaled - 48) / 96);
}

std::string MonitorItemText(const std::string& monitorWord,
                            const std::vector<MonitorInfo>& monitors, int index) {
    CaptureRegion b;
    if (validIndex(monitors, index))
        b = monitors[static_cast<std::size_t>(index)].bounds;
    return monitorWord + " " + std::to_string(static_cast<std::int64_t>(index) + 1) + " (" +
           std::to_string(b.Width) + "x" + std::to_string(b.Height) + ") " +
           std::to_string(ScalePercent(monitors, index)) + "%";
}

int StoredMonitorChoice(std::int64_t stored, std::size_t monitorCount) {
    if (stored >= 0 && static_cast<std::uint64_t>(stored) < monitorCount)
        return static_cast<int>(stored);
    return 0;
}

std::int64_t WholeNumberOrZero(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    if (*first == '+')
        ++first;
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last)
        return 0;
    return value;
}

bool DropDownGuard::shouldShow(const void* button, const void* menu, std::uint32_t nowMs) {
    if (button == m_button && menu == m_menu && m_button &&
        static_cast<std::uint32_t>(nowMs - m_closedAtMs) < 100) {
        m_button = nullptr;
        m_menu = nullptr;
        return false;
    }
    return true;
}

void DropDownGuard::closed(const void* button, const void* menu, std::uint32_t nowMs) {
    m_button = button;
    m_menu = menu;
    m_closedAtMs = nowMs;
}

} // namespace brelo
