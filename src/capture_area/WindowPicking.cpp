/*
 * Filters the platform's top-level windows for the window picker and finds windows by title text.
 */
#include "capture_area/WindowPicking.h"

#include <algorithm>

namespace brelo {

bool TitleIsBlank(const std::string& title) {
    // Bytes are compared unsigned, so UTF-8 letters (0x80 and up) count as content; an empty title
    // is blank.
    return std::all_of(title.begin(), title.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

std::vector<platform::TopLevelWindow>
PickableWindows(const std::vector<platform::TopLevelWindow>& windows, std::int64_t ownProcessId) {
    std::vector<platform::TopLevelWindow> result;
    for (const auto& w : windows) {
        // An ownProcessId of 0 turns the process filter off.
        if (TitleIsBlank(w.title) || (ownProcessId != 0 && w.processId == ownProcessId))
            continue;
        result.push_back(w);
    }
    return result;
}

std::optional<platform::TopLevelWindow>
FirstWindowTitled(const std::vector<platform::TopLevelWindow>& windows, const std::string& text,
                  std::int64_t ownProcessId) {
    for (const auto& w : PickableWindows(windows, ownProcessId)) {
        // Plain substring search, so an empty text matches the first pickable window.
        if (w.title.find(text) != std::string::npos)
            return w;
    }
    return std::nullopt;
}

bool TooSmallToRecord(const CaptureRegion& r) {
    return r.Width < SmallestRecordableSide || r.Height < SmallestRecordableSide;
}

} // namespace brelo
