// The region dialog on a desktop with real RandR monitors.
#include "capture_area/ui/WhichRegionForm.h"
#include "capture_area_ui/DesktopSupport.h"
#include "localisation/Catalogue.h"
#include "store/SettingsIni.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

namespace brelo::test {
namespace {

class RegionDialog : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_DESKTOP();
        ASSERT_TRUE(useLayout("side", SideBySide));
    }
    void TearDown() override { setDesktopDpi(0); }

    std::unique_ptr<TFormWhichRegion> open() {
        auto d = std::make_unique<TFormWhichRegion>(settings, region);
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        return d;
    }
    // The settings file as the next start of the program reads it.
    std::int64_t stored(const char* key, std::int64_t def = -999) const {
        // A new SettingsIni opens the file for each read. A value counts only once it has been
        // written to disk, and the default of -999 marks a key that is not there.
        return SettingsIni(file).ReadInteger(SettingsSection, key, def);
    }
    // Kept apart from stored() so that a missing key can be told from one holding any number, -999
    // included.
    bool storedExists(const char* key) const {
        return SettingsIni(file).ValueExists(SettingsSection, key);
    }

    TempDir dir;
    // Members are initialised in declaration order. dir must exist before file is built from it,
    // and file before settings opens it.
    std::filesystem::path file = dir / "settings.ini";
    SettingsIni settings{file};
    // The dialog writes its result into this region, so a start value that no case expects shows
    // whether Cancel left it alone.
    CaptureRegion region{7, 8, 9, 10};
};

// Gathers the texts in list order, so a test can compare the whole list at once, including its
// length.
QStringList items(const QComboBox* box) {
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result << box->itemText(i);
    return result;
}

// The layout and DPI are set before open(), so the dialog finds them when it is built. The scale
// follows from the DPI: 144 gives 150% and 120 gives 125%, a base of 96, while 0 leaves the
// desktop at 100%.
TEST_F(RegionDialog, ListsEveryMonitorWithItsSizeAndTheDesktopsScale) {
    struct Case {
        int dpi;
        const char* layout;
        std::vector<CaptureRegion> monitors;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {0, "side", SideBySide, {"Monitor 1 (1920x1080) 100%", "Monitor 2 (1920x1080) 100%"}},
        {144, "stacked", Stacked, {"Monitor 1 (1920x1080) 150%", "Monitor 2 (1280x1024) 150%"}},
        {120, "single", {{0, 0, 1920, 1080}}, {"Monitor 1 (1920x1080) 125%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(useLayout(c.layout, c.monitors));
        setDesktopDpi(c.dpi);
        auto d = open();
        EXPECT_EQ(items(d->ComboBox1), c.expected);
    }
}

// The dialog is built but never shown: choosing the monitor and writing it to the file both happen
// at construction. With the side-by-side layout "3" names no monitor, so it falls back to index 0
// just as "-1" and "two" do.
TEST_F(RegionDialog, OpensOnTheStoredMonitorWithItsFullBoundsAndStoresTheChoiceAtOnce) {
    // A stored index that names no monitor opens on the first one.
    const std::vector<std::pair<const char*, int>> cases = {
        {nullptr, 0}, {"1", 1}, {"3", 0}, {"-1", 0}, {"two", 0}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value ? value : "(none)");
        // Removing the file first keeps a value stored by an earlier case from leaking into this
        // one.
        std::filesystem::remove(file);
        // A new SettingsIni reads the file as it is now, not a copy held in memory from before the
        // removal.
        SettingsIni fresh(file);
        if (value) {
            fresh.WriteString(SettingsSection, "Monitor", value);
            // The value must be on disk before the dialog is built, because the dialog is built on
            // this instance.
            fresh.UpdateFile();
        }
        TFormWhichRegion d(fresh, region);
        EXPECT_EQ(d.ComboBox1->currentIndex(), expected);
        EXPECT_EQ(d.fields(), (RegionFields{0, 0, 1920, 1080}));
        // stored() reads through yet another instance, so the check passes only if the constructor
        // itself wrote the choice to the file.
        EXPECT_EQ(stored("Monitor"), expected);
    }
}

TEST_F(RegionDialog, CancelWritesNoRegionAndLeavesTheCaptureRegion) {
    auto d = open();
    // A field is changed first, so a Cancel that kept typed numbers would show up in region.
    d->SpinEdit1->setValue(100);
    QTest::mouseClick(d->Button3, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(region, (CaptureRegion{7, 8, 9, 10}));
    // Monitor is stored as 0 even after Cancel, because the constructor wrote the choice before
    // any button was pressed.
    EXPECT_EQ(stored("Monitor"), 0);
    // None of the four region keys may appear: Cancel writes no numbers at all.
    for (const char* key : {"RegionLeft", "RegionTop", "RegionWidth", "RegionHeight"})
        EXPECT_FALSE(storedExists(key)) << key;

    // Escape is Cancel.
    auto again = open();
    // The same change again, so that Escape can be checked against a changed field as well.
    again->SpinEdit1->setValue(100);
    QTest::keyClick(again.get(), Qt::Key_Escape);
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(region, (CaptureRegion{7, 8, 9, 10}));
}

TEST_F(RegionDialog, OkMakesTheRegionOnTheChosenMonitorAndStoresTheNumbersAsTyped) {
    struct Case {
        const char* layout;
        std::vector<CaptureRegion> monitors;
        int monitor;
        RegionFields typed;
        CaptureRegion expected;
    };
    const std::vector<Case> cases = {
        // Side by side: the second monitor begins where the first ends.
        {"side", SideBySide, 1, {100, 0, 640, 480}, {2020, 0, 640, 480}},
        {"side", SideBySide, 0, {-50, 5, 0, -3}, {-50, 5, 0, -3}}, // nothing is clamped
        // Stacked: the second monitor lies below the first, moved right by 320.
        {"stacked", Stacked, 1, {10, 20, 300, 200}, {330, 1100, 300, 200}},
        // The primary monitor on the right of another one.
        {"right", PrimaryRight, 0, {10, 20, 300, 200}, {1290, 20, 300, 200}},
        {"right", PrimaryRight, 1, {10, 20, 300, 200}, {10, 20, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.layout << " monitor " << c.monitor + 1);
        ASSERT_TRUE(useLayout(c.layout, c.monitors));
        auto d = open();
        // The monitor is chosen before the numbers are typed, so the typed numbers are the last
        // input OK reads.
        d->ComboBox1->setCurrentIndex(c.monitor);
        d->setFields(c.typed);
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        // The desktop region is the monitor's origin plus the typed X and Y, with the size as
        // typed. For example, the second side-by-side monitor starts at x 1920, so 100 becomes
        // 2020. In the primary-right case, 10 becomes 1290 on the first-listed monitor, which
        // starts at 1280.
        EXPECT_EQ(region, c.expected);
        EXPECT_EQ(stored("Monitor"), c.monitor);
        // The file keeps the monitor-relative numbers as typed, not the desktop coordinates put
        // into region.
        EXPECT_EQ(stored("RegionLeft"), c.typed.X);
        EXPECT_EQ(stored("RegionTop"), c.typed.Y);
        EXPECT_EQ(stored("RegionWidth"), c.typed.Width);
        EXPECT_EQ(stored("RegionHeight"), c.typed.Height);
    }
}

// The stacked layout's second monitor is 1280x1024, so Full Screen sets the fields to that
// monitor's whole area, starting at 0,0.
TEST_F(RegionDialog, FullScreenFillsTheChosenMonitorAndStoresNothing) {
    ASSERT_TRUE(useLayout("stacked", Stacked));
    auto d = open();
    d->ComboBox1->setCurrentIndex(1);
    d->setFields({5, 6, 7, 8});
    // The raw bytes are compared, so any rewrite of the file caused by Full Screen would show as a
    // difference.
    const auto before = readBytes(file);
    QTest::mouseClick(d->Button4, Qt::LeftButton);
    EXPECT_EQ(d->fields(), (RegionFields{0, 0, 1280, 1024}));
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(RegionDialog, ATextThatIsNoWholeNumberCountsAsZero) {
    auto d = open();
    d->setFields({1, 2, 3, 4});
    for (QSpinBox* field : {d->SpinEdit1, d->SpinEdit3}) {
        // The spin box's own line edit is typed into, so the value comes through the text path
        // that setValue() would skip.
        auto* edit = field->findChild<QLineEdit*>();
        edit->selectAll();
        // With the text selected, "-" replaces it, leaving a text that is no number. The expected
        // {0, 2, 0, 4} shows that SpinEdit1 holds X and SpinEdit3 holds the width.
        QTest::keyClick(edit, Qt::Key_Minus);
    }
    EXPECT_EQ(d->fields(), (RegionFields{0, 2, 0, 4}));
}

TEST_F(RegionDialog, SelectShowsItsMenuBelowAndASecondClickOnlyClosesIt) {
    auto d = open();
    // Global coordinates, because xdotool moves the real pointer on the screen.
    const QPoint centre = d->Button1->mapToGlobal(d->Button1->rect().center());
    QMenu* shown = nullptr;
    QPoint shownAt;
    int releases = 0;
    // Counts every mouse release in the application and returns false, so each event still reaches
    // its widget.
    struct ReleaseCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            *count += e->type() == QEvent::MouseButtonRelease ? 1 : 0;
            return false;
        }
    } counter;
    counter.count = &releases;
    // Installed on the application rather than on the button, so releases delivered to the popup
    // are counted too.
    qApp->installEventFilter(&counter);
    // While the menu runs its own loop, a second real click lands on the button.
    QTimer poll;
    // The menu blocks in its own event loop, but the timer still fires inside that loop. On the
    // first sight of a visible popup it records the menu and its position. It then starts the
    // second click detached, so the loop is not held up. The check on shown makes this happen only
    // once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || shown)
            return;
        shown = menu;
        shownAt = menu->pos();
        QProcess::startDetached("xdotool", {"mousemove", QString::number(centre.x()),
                                            QString::number(centre.y()), "click", "1"});
    });
    poll.start(20);
    // The first click goes through the X server as a user's would, not through QTest's synthetic
    // events.
    ASSERT_TRUE(xdotool(
        {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    // The first click opened the menu; the second closed it, and its release has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown && releases >= 2; }, 20000));
    poll.stop();
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(shown, d->PopupMenu1);
    // The menu's top-left corner sits at the button's bottom-left corner, in global coordinates.
    EXPECT_EQ(shownAt, d->Button1->mapToGlobal(QPoint(0, d->Button1->height())));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(d->PopupMenu1->isVisible());
    EXPECT_FALSE(d->Button1->isDown());
}

TEST_F(RegionDialog, APressThatReachesSelectRightAfterItsMenuClosedDoesNotReopenIt) {
    // Where the window system hands the closing press on to the button as well, the button
    // must not open the menu again at once; later it opens it as usual.
    auto d = open();
    int shows = 0;
    // Each show is counted, and a close is queued for the next event-loop pass, so every menu
    // shown closes again by itself.
    QObject::connect(d->PopupMenu1, &QMenu::aboutToShow, [&] {
        ++shows;
        QTimer::singleShot(0, d->PopupMenu1, &QMenu::close);
    });
    d->Button1Click();
    // This second call comes within 100 ms of the close, so it counts as the closing press and
    // must not show the menu.
    d->Button1Click();
    EXPECT_EQ(shows, 1);
    QTest::qWait(150); // past the 100 ms within which a press counts as the closing one
    d->Button1Click();
    EXPECT_EQ(shows, 2);
}

TEST_F(RegionDialog, CaptionsFollowTheChosenLanguage) {
    Catalogue::global().LoadLanguage("German.lang.txt", binDir().string(), 0);
    auto d = open();
    // Switching the language back right after opening shows that captions are set when the dialog
    // is built and not re-read later. It also leaves the next tests in the other language.
    Catalogue::global().LoadLanguage("", binDir().string(), 1033);
    EXPECT_EQ(d->windowTitle(), "Bereich");
    EXPECT_EQ(d->Label3->text(), "Breite:");
    EXPECT_EQ(d->Button4->text(), "Vollbild");
    EXPECT_EQ(d->Button3->text(), "Abbrechen");
    EXPECT_EQ(d->Region1->text(), "&Bereich...");
    // The monitor entry reads the same as in English.
    EXPECT_EQ(d->ComboBox1->itemText(0), "Monitor 1 (1920x1080) 100%");
}

} // namespace
} // namespace brelo::test
