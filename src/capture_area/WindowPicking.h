#pragma once
#include "platform/TopLevelWindows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brelo {

// True when nothing is left of a title once blanks and control characters are taken off both
// ends.
bool TitleIsBlank(const std::string& title);

// The windows the picker lists, in the given order: those with a title that is not blank and
// that belong to another process than ownProcessId (the recorder's own windows, the region
// dialog and the drag frame among them, are never what the user wants to record).
std::vector<platform::TopLevelWindow>
PickableWindows(const std::vector<platform::TopLevelWindow>& windows, std::int64_t ownProcessId);

// A window narrower or lower than this holds nothing worth recording (a panel's edge, a
// collapsed dock, a helper window of a few pixels); the picker leaves it out.
inline constexpr std::int64_t SmallestRecordableSide = 16;
bool TooSmallToRecord(const CaptureRegion& r);

// The first pickable window whose title contains text (exactly, case included).
std::optional<platform::TopLevelWindow>
FirstWindowTitled(const std::vector<platform::TopLevelWindow>& windows, const std::string& text,
                  std::int64_t ownProcessId);

} // namespace brelo
