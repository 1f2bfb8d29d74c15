// The capture-area rules without a display: monitor origins, item texts, the drop-down guard,
// window titles and rectangles, icons.
#include "capture_area/RegionRules.h"
#include "capture_area/WindowPicking.h"
#include "platform/WindowGeometry.h"

#include <gtest/gtest.h>
#include <limits>

namespace brelo {
namespace {

const std::vector<MonitorInfo> Side = {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 2560, 1440}, 144}};
const std::vector<MonitorInfo> Stacked = {{{0, 0, 1920, 1080}, 96}, {{320, 1080, 1280, 1024}, 96}};

// Fields count from the chosen monitor's top left corner: on Side, index 1 adds 1920 to X, so 100
// becomes 2020; on Stacked, index 1 adds 320 and 1080, so (10,20) becomes (330,1100). Without a
// valid index (-1, or 2 with two monitors) the fields and the region are the same numbers.
TEST(RegionRules, FieldsCountFromTheChosenMonitorsOwnCorner) {
    struct Case {
        const char* what;
        const std::vector<MonitorInfo>& monitors;
        int index;
        RegionFields fields;
        CaptureRegion region;
    };
    const std::vector<Case> cases = {
        {"first monitor", Side, 0, {-50, 10, 640, 480}, {-50, 10, 640, 480}},
        {"side by side", Side, 1, {100, 0, 640, 480}, {2020, 0, 640, 480}},
        {"stacked", Stacked, 1, {10, 20, 300, 200}, {330, 1100, 300, 200}},
        {"no choice", Side, -1, {5, 6, 7, 8}, {5, 6, 7, 8}},
        {"index past the end", Side, 2, {5, 6, 7, 8}, {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        // Both directions are checked with the same pair, so each case is also a round trip.
        EXPECT_EQ(RegionFromFields(c.monitors, c.index, c.fields), c.region) << c.what;
        EXPECT_EQ(FieldsFromRegion(c.monitors, c.index, c.region), c.fields) << c.what;
    }
}

// The scale is the monitor's dpi against 96, rounded to the nearest percent: 144 gives 150, 120
// gives 125, 97 gives 101.04 and so 101. The item text is the label, the number counted from 1,
// the size and the scale.
TEST(RegionRules, MonitorItemsNameNumberSizeAndScale) {
    const std::vector<MonitorInfo> monitors = {{{0, 0, 1920, 1080}, 96},
                                               {{1920, 0, 2560, 1440}, 144},
                                               {{0, 0, 800, 600}, 120},
                                               {{0, 0, 800, 600}, 97},
                                               {{0, 0, 800, 600}, 101}};
    EXPECT_EQ(MonitorItemText("Monitor", monitors, 0), "Monitor 1 (1920x1080) 100%");
    EXPECT_EQ(MonitorItemText("Monitor", monitors, 1), "Monitor 2 (2560x1440) 150%");
    EXPECT_EQ(MonitorItemText("Bildschirm", monitors, 2), "Bildschirm 3 (800x600) 125%");
    EXPECT_EQ(ScalePercent(monitors, 3), 101); // 101.04
    EXPECT_EQ(ScalePercent(monitors, 4), 105); // 105.2
    // There is no monitor 7 here, so the scale reads as 100%.
    EXPECT_EQ(ScalePercent(monitors, 7), 100);
    EXPECT_EQ(ScalePercent({{{0, 0, 1, 1}, 108}}, 0), 113); // 112.5 rounds up
}

// A whole monitor's fields start at 0,0, because fields count from the monitor's own corner. An
// index past the end gives empty fields.
TEST(RegionRules, FullMonitorAndStoredChoice) {
    EXPECT_EQ(FullMonitorFields(Stacked, 1), (RegionFields{0, 0, 1280, 1024}));
    EXPECT_EQ(FullMonitorFields(Stacked, 5), RegionFields{});
    // A stored choice is kept only if it is a valid index for the given count (here 2); 2, -1 and
    // 1<<40 all fall back to 0.
    const std::vector<std::pair<std::int64_t, int>> stored = {
        {0, 0}, {1, 1}, {2, 0}, {-1, 0}, {1LL << 40, 0}};
    for (const auto& [value, expected] : stored)
        EXPECT_EQ(StoredMonitorChoice(value, 2), expected) << value;
    // With no monitors the choice is still 0.
    EXPECT_EQ(StoredMonitorChoice(0, 0), 0);
}

// Spaces around the number and a leading plus are accepted, and the range is that of a 32-bit int.
// So 2147483648 reads as 0, while -2147483648 is kept.
TEST(RegionRules, FieldTextsThatAreNoWholeNumberReadAsZero) {
    const std::vector<std::pair<const char*, std::int64_t>> cases = {
        {"42", 42},        {"-7", -7},
        {" 12 ", 12},      {"+5", 5},
        {"", 0},           {"-", 0},
        {"1.5", 0},        {"12a", 0},
        {"abc", 0},        {"2147483647", 2147483647},
        {"2147483648", 0}, {"-2147483648", -2147483648LL}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(WholeNumberOrZero(text), value) << '"' << text << '"';
}

// The text must be exactly "left,top,WxH", with 64-bit values and a positive size. A number beyond
// 64 bits gives TooLarge instead of NotARegion. A plus sign, a trailing space or another separator
// is refused, unlike in field texts. A refused text leaves the region empty.
TEST(RegionRules, TypedRegionsAreReadWholeOrRefused) {
    using V = RegionTextVerdict;
    struct Case {
        const char* text;
        RegionTextVerdict verdict;
        CaptureRegion region;
    };
    const std::vector<Case> cases = {
        {"8,16,322x242", V::Region, {8, 16, 322, 242}},
        {"-1920,-8,640x480", V::Region, {-1920, -8, 640, 480}},
        {"4294967296,0,640x480", V::Region, {4294967296LL, 0, 640, 480}},
        {"99999999999999999999,0,640x480", V::TooLarge, {}},
        {"0,0,640x99999999999999999999", V::TooLarge, {}},
        {"0,0,640x0", V::NotARegion, {}},
        {"0,0,-640x480", V::NotARegion, {}},
        {"+1,0,640x480", V::NotARegion, {}},
        {"0,0,640x480 ", V::NotARegion, {}},
        {"0,0,640", V::NotARegion, {}},
        {"0;0;640x480", V::NotARegion, {}},
        {"", V::NotARegion, {}},
    };
    for (const Case& c : cases) {
        const RegionText parsed = ParseRegionText(c.text);
        EXPECT_EQ(parsed.verdict, c.verdict) << c.text;
        EXPECT_EQ(parsed.region, c.region) << c.text;
    }
}

TEST(RegionRules, ARegionIsInsideTheDesktopOnlyWhenEveryPixelIs) {
    // The desktop is the bounding box of all monitors: left -1280, top 0, right 1920, bottom
    // 200+1024=1224, so 3200x1224.
    const CaptureRegion desktop = DesktopBounds({{0, 0, 1920, 1080}, {-1280, 200, 1280, 1024}});
    EXPECT_EQ(desktop, (CaptureRegion{-1280, 0, 3200, 1224}));
    EXPECT_EQ(DesktopBounds({}), CaptureRegion{});
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::pair<CaptureRegion, bool>> cases = {
        {{0, 0, 640, 480}, true},
        {{-1280, 0, 3200, 1224}, true},
        {{-1281, 0, 640, 480}, false},
        {{1920, 1224, 1, 1}, false},
        {{1919, 1223, 1, 1}, true},
        {{4294967296LL, 0, 640, 480}, false},
        {{0, 0, 640, 4294967298LL}, false},
        {{0, 0, 0, 480}, false},
        {{Max, Max, Max, Max}, false},
        {{Min, Min, Max, Max}, false},
        {{1, 1, Max, 1}, false},
    };
    for (const auto& [region, inside] : cases)
        EXPECT_EQ(RegionInside(region, desktop), inside)
            << region.Left << "," << region.Top << "," << region.Width << "x" << region.Height;
}

// After closed(button, menu, t), a press of that button for that menu less than 100 ms later is
// swallowed: 1099 is, 1100 is not. Another button or another menu is unaffected. The difference is
// taken modulo 2^32, so 0xFFFFFFF0 to 0x10 is 32 ms.
TEST(RegionRules, ADropDownMenuJustClosedByItsButtonIsNotShownAgain) {
    // Only the three distinct addresses matter, not the values.
    const int button = 0, menu = 0, other = 0;
    struct Step {
        const void* button;
        const void* menu;
        std::uint32_t closedAt;
        std::uint32_t pressedAt;
        bool shown;
    };
    const std::vector<Step> steps = {
        {&button, &menu, 1000, 1099, false}, // the press that closed the menu
        {&button, &menu, 1000, 1100, true},  // 100 ms later: a new press
        {&button, &menu, 1000, 1000, false},
        {&other, &menu, 1000, 1010, true}, // another button
        {&button, &other, 1000, 1010, true},
        {&button, &menu, 0xFFFFFFF0u, 0x10, false}, // the tick count wrapped around
    };
    for (const Step& s : steps) {
        // A fresh guard for each step, because a swallowed press clears the stored pair.
        DropDownGuard guard;
        guard.closed(&button, &menu, s.closedAt);
        EXPECT_EQ(guard.shouldShow(s.button, s.menu, s.pressedAt), s.shown)
            << s.closedAt << " -> " << s.pressedAt;
    }
    // The pair is forgotten once it has swallowed a press: the next one opens the menu.
    DropDownGuard guard;
    guard.closed(&button, &menu, 500);
    EXPECT_FALSE(guard.shouldShow(&button, &menu, 510));
    EXPECT_TRUE(guard.shouldShow(&button, &menu, 520));
}

// A title made only of whitespace or control characters is blank. A window whose last value equals
// the one passed (99) counts as our own. The rest keep their order.
TEST(WindowRules, BlankTitlesAndOurOwnWindowsAreNotPickable) {
    const std::vector<platform::TopLevelWindow> windows = {{1, "Editor", "/usr/bin/editor", 10},
                                                           {2, "  \t\r\n", "/usr/bin/x", 11},
                                                           {3, "", "", 12},
                                                           {4, "Recorder", "/opt/brelo", 99},
                                                           {5, " Ünïcødé ", "", 13},
                                                           {6, "Editor 2", "", 10}};
    std::vector<std::uint64_t> handles;
    for (const auto& w : PickableWindows(windows, 99))
        handles.push_back(w.handle);
    EXPECT_EQ(handles, (std::vector<std::uint64_t>{1, 5, 6}));
    EXPECT_TRUE(TitleIsBlank(std::string("\x01 \x7f", 3)));
    EXPECT_FALSE(TitleIsBlank("\xC2\xA0")); // a no-break space is text

    // Matching is by case-sensitive substring, and the first match in list order wins, so "Editor"
    // finds 1 before 6.
    EXPECT_EQ(FirstWindowTitled(windows, "Editor", 99)->handle, 1u);
    EXPECT_EQ(FirstWindowTitled(windows, "or 2", 99)->handle, 6u);
    EXPECT_FALSE(FirstWindowTitled(windows, "Recorder", 99)); // our own
    EXPECT_FALSE(FirstWindowTitled(windows, "editor", 99));   // case counts
}

// The frame and shadow extents read in the order left, right, top, bottom. A frame of {1,1,24,5}
// grows the client rectangle to (100-1, 130-24, 400+2, 300+29). A shadow of {12,12,10,14} shrinks
// it to (112, 140, 400-24, 300-24).
TEST(WindowRules, VisibleRectanglesWithFramesAndShadows) {
    const CaptureRegion client{100, 130, 400, 300};
    EXPECT_EQ(platform::VisibleWindowRect(client, {}, {}), client);
    EXPECT_EQ(platform::VisibleWindowRect(client, {1, 1, 24, 5}, {}),
              (CaptureRegion{99, 106, 402, 329}));
    EXPECT_EQ(platform::VisibleWindowRect(client, {}, {12, 12, 10, 14}),
              (CaptureRegion{112, 140, 376, 276}));
    // A shadow wider than the window leaves a width of 0, not a negative one.
    EXPECT_EQ(platform::VisibleWindowRect({0, 0, 10, 10}, {}, {20, 20, 20, 20}).Width, 0);
    // Windows: the window rectangle's corner with the size of the visible frame.
    EXPECT_EQ(platform::CompositedWindowRect({-8, -8, 1936, 1056}, CaptureRegion{0, 0, 1920, 1040}),
              (CaptureRegion{-8, -8, 1920, 1040}));
    EXPECT_EQ(platform::CompositedWindowRect({5, 6, 7, 8}, std::nullopt),
              (CaptureRegion{5, 6, 7, 8}));
}

// Icon data is a run of width, height and width*height ARGB values per icon. The icon whose size
// lies closest to the one asked for is chosen: for 16, 24 beats 48.
TEST(WindowRules, TheIconClosestToTheSizeIsChosen) {
    auto icon = [](std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
        std::vector<std::uint32_t> v{w, h};
        // The pixel count is multiplied in size_t, so large sizes do not wrap in 32 bits.
        v.insert(v.end(), static_cast<std::size_t>(w) * h, colour);
        return v;
    };
    auto join = [](std::vector<std::vector<std::uint32_t>> parts) {
        std::vector<std::uint32_t> all;
        for (auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const auto big = icon(48, 48, 1), small = icon(16, 16, 2), tiny = icon(8, 8, 3),
               mid = icon(24, 24, 4);
    EXPECT_EQ(platform::ChooseIcon(join({big, small, tiny}), 16).argb.front(), 2u);
    EXPECT_EQ(platform::ChooseIcon(join({big, mid}), 16).argb.front(), 4u);
    EXPECT_EQ(platform::ChooseIcon(join({tiny}), 16).width, 8);
    EXPECT_TRUE(platform::ChooseIcon({}, 16).empty());
    // Cut short, or sizes that make no sense: what was whole before stays.
    auto cut = join({small, big});
    // Dropping the last value cuts the 48x48 icon short, so only the whole 16x16 one is left to
    // choose.
    cut.resize(cut.size() - 1);
    EXPECT_EQ(platform::ChooseIcon(cut, 16).argb.front(), 2u);
    // A header of 0xFFFFFFFF by 0xFFFFFFFF claims more pixels than there are values, so it is
    // ignored and the 16 px icon wins even for 48.
    EXPECT_EQ(platform::ChooseIcon(join({small, {0xFFFFFFFFu, 0xFFFFFFFFu}}), 48).width, 16);
    // The header 4x4 claims 16 pixels but only 2 follow, which leaves nothing whole.
    EXPECT_TRUE(platform::ChooseIcon({4, 4, 1, 2}, 16).empty());
}

} // namespace
} // namespace brelo
