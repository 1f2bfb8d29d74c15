#pragma once
#include "platform/Monitors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brelo {

// The region dialog's four numbers; X and Y count from the chosen monitor's top-left corner.
struct RegionFields {
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    bool operator==(const RegionFields&) const = default;
};

// Where the dialog's X and Y count from: the chosen monitor's own left and top corner, so that a
// region lands on that monitor however the monitors are arranged (side by side, stacked, left of
// the primary one). No valid choice counts from the desktop's origin.
CaptureRegion MonitorOrigin(const std::vector<MonitorInfo>& monitors, int index);

// The capture region that the dialog's numbers describe on the chosen monitor (OK).
CaptureRegion RegionFromFields(const std::vector<MonitorInfo>& monitors, int index,
                               const RegionFields& fields);

// The dialog's numbers for a desktop rectangle, relative to the chosen monitor (drag frame,
// window picker).
RegionFields FieldsFromRegion(const std::vector<MonitorInfo>& monitors, int index,
                              const CaptureRegion& region);

// The numbers "Full Screen" and a change of monitor put into the dialog: 0, 0 and the monitor's
// size; all 0 without a valid choice.
RegionFields FullMonitorFields(const std::vector<MonitorInfo>& monitors, int index);

// The scale the desktop draws a monitor at, in per cent of 96 pixels per inch, rounded to the
// nearest whole number; 100 for an index outside the list.
int ScalePercent(const std::vector<MonitorInfo>& monitors, int index);

// The monitor list's item: "Monitor 2 (2560x1440) 150%", with the word "Monitor" as translated.
std::string MonitorItemText(const std::string& monitorWord,
                            const std::vector<MonitorInfo>& monitors, int index);

// The monitor the dialog opens on: the stored index when it names a monitor, else the first.
int StoredMonitorChoice(std::int64_t stored, std::size_t monitorCount);

// A region typed as "X,Y,WxH" (the command line's --area): X and Y may be negative, W and H are
// positive; every number fits in 64 bits.
enum class RegionTextVerdict { Region, NotARegion, TooLarge };
struct RegionText {
    RegionTextVerdict verdict = RegionTextVerdict::NotARegion;
    CaptureRegion region;
};
RegionText ParseRegionText(const std::string& text);

// The smallest rectangle that holds every monitor; empty without a monitor.
CaptureRegion DesktopBounds(const std::vector<CaptureRegion>& monitors);

// True when region has a size and lies wholly inside bounds; no sum of the numbers can overflow.
bool RegionInside(const CaptureRegion& region, const CaptureRegion& bounds);

// A field's text as a whole number (32-bit signed); anything else reads as 0.
std::int64_t WholeNumberOrZero(const std::string& text);

// A drop-down button's menu closes when the button is clicked again; that click must not open
// it again at once. Remembers which button showed which menu and when that menu closed.
class DropDownGuard {
public:
    // Whether to show the menu now; false (and the pair forgotten) when this same pair's menu
    // closed less than 100 ms ago. Tick counts in milliseconds, compared without sign so that a
    // counter that wraps around still works.
    bool shouldShow(const void* button, const void* menu, std::uint32_t nowMs);
    // The menu has closed.
    void closed(const void* button, const void* menu, std::uint32_t nowMs);

private:
    const void* m_button = nullptr;
    const void* m_menu = nullptr;
    std::uint32_t m_closedAtMs = 0;
};

} // namespace brelo
