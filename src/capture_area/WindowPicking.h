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

// The first pickable window whose title contains text (exactly, case included).
std::optional<platform::TopLevelWindow>
FirstWindowTitled(const std::vector<platform::TopLevelWindow>& windows, const std::string& text,
                  std::int64_t ownProcessId);

} // namespace brelo
