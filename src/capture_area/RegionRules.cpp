/*
 * Pure helpers for the region dialog and the command line. They convert between monitor-relative
 * fields and desktop regions, describe monitors, parse "X,Y,WxH" and field text, and compute
 * bounds and containment. A small guard stops a drop-down from reopening on the click that closed
 * it. Every monitor lookup goes through validIndex, so an index outside the list gives neutral
 * values.
 */
#include "capture_area/RegionRules.h"

#include <algorithm>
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
    // Example: a monitor at Left -1920, Top 0 with fields X 100, Y 50 gives Left -1820, Top 50;
    // FieldsFromRegion undoes this.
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
    // Adding or subtracting 48, half of 96, before truncating division rounds halves away from
    // zero. Example: 144 ppi gives 150, and 108 ppi gives 10848/96 = 113 where the exact value is
    // 112.5.
    return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : (scaled - 48) / 96);
}

std::string MonitorItemText(const std::string& monitorWord,
                            const std::vector<MonitorInfo>& monitors, int index) {
    CaptureRegion b;
    if (validIndex(monitors, index))
        b = monitors[static_cast<std::size_t>(index)].bounds;
    // The index is widened before adding 1, so the largest int cannot overflow; an invalid index
    // shows the default region's size and 100%.
    return monitorWord + " " + std::to_string(static_cast<std::int64_t>(index) + 1) + " (" +
           std::to_string(b.Width) + "x" + std::to_string(b.Height) + ") " +
           std::to_string(ScalePercent(monitors, index)) + "%";
}

int StoredMonitorChoice(std::int64_t stored, std::size_t monitorCount) {
    // The sign is checked before the unsigned cast, so -1 cannot wrap into a large index; -1, or 3
    // with two monitors, both give 0.
    if (stored >= 0 && static_cast<std::uint64_t>(stored) < monitorCount)
        return static_cast<int>(stored);
    return 0;
}

RegionText ParseRegionText(const std::string& text) {
    std::int64_t numbers[4] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    bool tooLarge = false;
    const char separators[3] = {',', ',', 'x'};
    for (int i = 0; i < 4; ++i) {
        // A sign only where a position may be negative; from_chars takes no "+".
        const bool mayBeNegative = i < 2;
        // Each number must start with a digit, or with '-' for X and Y only; this rejects '+',
        // blanks and negative sizes before from_chars runs.
        if (at == end || (*at == '-' && !mayBeNegative) || (*at != '-' && (*at < '0' || *at > '9')))
            return {};
        const auto [ptr, ec] = std::from_chars(at, end, numbers[i]);
        // An oversized number still has its digits consumed, so parsing continues and TooLarge is
        // reported only for otherwise well-formed text.
        if (ec == std::errc::result_out_of_range)
            tooLarge = true;
        else if (ec != std::errc())
            return {};
        at = ptr;
        if (i < 3) {
            if (at == end || *at != separators[i])
                return {};
            ++at;
        }
    }
    if (at != end)
        return {};
    if (tooLarge)
        return {RegionTextVerdict::TooLarge, {}};
    // Signs are already excluded for W and H, so only zero sizes remain to reject: "10,10,0x5" is
    // NotARegion, while "-1920,0,1280x720" is a region.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return {};
    return {RegionTextVerdict::Region, {numbers[0], numbers[1], numbers[2], numbers[3]}};
}

CaptureRegion DesktopBounds(const std::vector<CaptureRegion>& monitors) {
    if (monitors.empty())
        return {};
    std::int64_t left = monitors.front().Left;
    std::int64_t top = monitors.front().Top;
    std::int64_t right = left;
    std::int64_t bottom = top;
    // Seeding from the first monitor rather than 0 keeps the box from stretching to the origin.
    // Example: {0,0,1920,1080} and {-1280,200,1280,1024} give {-1280,0,3200,1224}.
    for (const CaptureRegion& m : monitors) {
        left = std::min(left, m.Left);
        top = std::min(top, m.Top);
        right = std::max(right, m.Left + m.Width);
        bottom = std::max(bottom, m.Top + m.Height);
    }
    return {left, top, right - left, bottom - top};
}

bool RegionInside(const CaptureRegion& region, const CaptureRegion& bounds) {
    // The bounds' own sums stay small; every other difference is taken between numbers already
    // known to lie on the same side, so none can overflow whatever the region holds.
    const std::int64_t right = bounds.Left + bounds.Width;
    const std::int64_t bottom = bounds.Top + bounds.Height;
    if (region.Width <= 0 || region.Height <= 0 || region.Left < bounds.Left ||
        region.Top < bounds.Top || region.Left >= right || region.Top >= bottom)
        return false;
    return region.Width <= right - region.Left && region.Height <= bottom - region.Top;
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
    // The parse must use up everything between the trimmed ends and fit in 32 bits, so "12a", ""
    // and "2147483648" all read as 0.
    if (ec != std::errc() || ptr != last)
        return 0;
    return value;
}

bool DropDownGuard::shouldShow(const void* button, const void* menu, std::uint32_t nowMs) {
    // The tick difference is unsigned, so a wrapped counter still measures correctly: closed at
    // 0xFFFFFFF0 and now 0x10 gives 32 ms. Forgetting the pair lets the next click open the menu.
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
