#include "support/DesktopBus.h"

#include <QApplication>
#include <gtest/gtest.h>

// The program's own session bus comes first, and the bridge is always on: a screen reader's view
// of this program is then served to the tests alone, whatever else runs on the display.
int main(int argc, char** argv) {
    brelo::test::processSessionBus();
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
