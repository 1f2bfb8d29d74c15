// How a recording's elapsed time and size are shown.
#include "recording/ProgressText.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace brelo {
namespace {

// Binary units, so the boundaries below fall exactly at 1024 kB and 1024 MB.
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = KiB * KiB;
constexpr qint64 GiB = MiB * KiB;

struct TextCase {
    qint64 elapsedMs;
    qint64 bytes;
    QLocale::Language language;
    const char* expected;
};

// Elapsed time is shown as m:ss below an hour and h:mm:ss from it, with hours not wrapping at 100.
// Size is shown in whole kB, then in MB with one decimal, then in GB with two, always cut rather
// than rounded: GiB - 1 gives 1023.9 MB, and 2.25 GiB - 1 gives 2.24 GB. The locale chooses the
// decimal separator.
TEST(ProgressText, ShowsMinutesOrHoursAndTheFittingUnit) {
    const std::vector<TextCase> cases = {
        {0, 0, QLocale::C, "0:00 \u00B7 0 kB"},
        {4100, MiB, QLocale::C, "0:04 \u00B7 1.0 MB"},
        {59'999, 1023, QLocale::C, "0:59 \u00B7 0 kB"},
        {60'000, MiB - 1, QLocale::C, "1:00 \u00B7 1023 kB"},
        {754'000, 5 * MiB + MiB / 2, QLocale::C, "12:34 \u00B7 5.5 MB"},
        {3'599'999, GiB - 1, QLocale::C, "59:59 \u00B7 1023.9 MB"},
        {3'600'000, GiB, QLocale::C, "1:00:00 \u00B7 1.00 GB"},
        {3'723'000, 2 * GiB + GiB / 4 - 1, QLocale::C, "1:02:03 \u00B7 2.24 GB"},
        {360'000'000, 1500 * GiB, QLocale::C, "100:00:00 \u00B7 1500.00 GB"},
        {4100, 5 * MiB + MiB / 2, QLocale::German, "0:04 \u00B7 5,5 MB"},
        // What is not known is left out.
        {4100, -1, QLocale::C, "0:04"},
        {-1, 3 * KiB, QLocale::C, "3 kB"},
        {-1, -1, QLocale::C, ""},
    };
    for (const auto& c : cases) {
        // Labels any failure with the expected text, so the failing case can be found.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ProgressText(c.elapsedMs, c.bytes, QLocale(c.language)),
                  QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace brelo
