// The program's own icon is carried inside the program and drawn at every size a desktop asks.
#include "shell/ui/ProgramIcon.h"
#include "support/TestEnv.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace brelo::test {
namespace {

TEST(ProgramIcon, DrawsTheDrawingAtEverySize) {
    BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 24, 32, 48, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.width(), size);
        // The slate tile fills the middle; the corners are rounded off.
        const QColor middle = image.pixelColor(size / 2, size - size / 8);
        EXPECT_EQ(middle.alpha(), 255) << size;
        EXPECT_LT(middle.lightness(), 120) << size;
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 255) << size;
    }
}

} // namespace
} // namespace brelo::test
