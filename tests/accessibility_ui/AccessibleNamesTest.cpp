// Each window as a screen reader finds it over the accessibility bus: every control that the
// keyboard can reach says what it is, in the chosen language.
#include "localisation/Catalogue.h"
#include "localisation/QtTranslate.h"
#include "shell/ui/AppForm.h"
#include "support/AccessibilityTree.h"
#include "ui/UiTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>

namespace brelo::test {
namespace {

// Runs once per language file name: each run writes that name into the settings of a fresh program
// folder, opens the main window in it, and then checks the main window and five dialogs for
// focusable controls without a name.
class AccessibleNames : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
        // One bus for the whole program: the bridge stays with the bus it found first.
        static AccessibilityBus program;
        // The static is built on the first SetUp only and lives until the process exits, so every
        // language's run walks the same bus.
        bus = &program;
        ASSERT_FALSE(bus->address().isEmpty()) << bus->error().toStdString();
        // Waits up to 15 s for Qt's accessibility to come up; walking the tree earlier finds no
        // objects.
        ASSERT_TRUE(waitFor([] { return QAccessible::isActive(); }, 15000))
            << "the accessibility bridge did not come up";
        // Copies the language files into the test's program folder, so the stored LanguageFile has
        // a file to load there.
        std::filesystem::copy(binDir() / "Languages", exe.dir.path() / "Languages",
                              std::filesystem::copy_options::recursive);
        // With the English parameter "" the setting is stored empty.
        exe.storeSettings(std::string("LanguageFile=") + GetParam() + "\r\n");
        form = std::make_unique<TAppForm>(exe.windowOptions());
        form->show();
        // The form must be exposed before its objects can be found on the bus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        // The window is destroyed before English is loaded again, so it never redraws in the reset
        // language.
        form.reset();
        Catalogue::global().LoadLanguage("", "/nonexistent", 1033); // later tests expect English
    }

    // The objects of window on screen that the keyboard reaches and that have no name.
    std::vector<std::string> unnamed(const QWidget* window) {
        QString error;
        const std::vector<AccessibleObject> tree = walkOwnAccessibilityTree(bus->address(), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // A near-empty walk would also give an empty list of unnamed objects and pass, so it fails
        // here instead.
        EXPECT_GT(tree.size(), 5u) << "the walk found almost nothing";
        std::vector<std::string> result;
        bool windowSeen = false;
        for (const AccessibleObject& o : tree) {
            // Objects are matched to the window by its title, so any window with the same title
            // would be counted too.
            if (o.window != window->windowTitle())
                continue;
            windowSeen = true;
            // Only objects that are on screen and focusable count; a name of blanks is taken as no
            // name.
            if (o.showing && o.focusable && o.name.trimmed().isEmpty())
                result.push_back(o.path.toStdString());
        }
        // Without this, a window missing from the tree would yield no unnamed objects and pass.
        EXPECT_TRUE(windowSeen) << window->windowTitle().toStdString() << " is not in the tree";
        return result;
    }

    // Returns the first visible top-level window that is not the form, a popup or a tooltip, or
    // null.
    QWidget* otherWindow() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get() && w->isVisible() && w->windowType() != Qt::Popup &&
                w->windowType() != Qt::ToolTip)
                return w;
        return nullptr;
    }
    // Opens a window with open (which may return only when it has closed), walks the tree while
    // it shows and closes it.
    std::vector<std::string> unnamedIn(const std::function<void()>& open) {
        std::vector<std::string> result;
        bool seen = false;
        QTimer poll;
        // The timer also fires inside a modal dialog's own event loop, so the walk can run while
        // open() has not yet returned; seen keeps it to one walk.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = otherWindow();
            if (seen || !w || !QTest::qWaitForWindowExposed(w))
                return;
            seen = true;
            result = unnamed(w);
            // Closing lets a modal open() return.
            w->close();
        });
        poll.start(20);
        open();
        // Passes only once the walk has run and no other window is left.
        EXPECT_TRUE(waitFor([&] { return seen && !otherWindow(); }, 15000))
            << "no window opened, or it did not close";
        return result;
    }

    ExeFolder exe;
    AccessibilityBus* bus = nullptr;
    std::unique_ptr<TAppForm> form;
};

TEST_P(AccessibleNames, EveryFocusableControlOfEveryDialogHasAName) {
    using Unnamed = std::vector<std::string>;
    EXPECT_EQ(unnamed(form.get()), Unnamed{}) << "main";
    EXPECT_EQ(unnamedIn([&] {
                  QTest::mousePress(control<QRadioButton>(form, "RadioButtonCustom"),
                                    Qt::LeftButton);
              }),
              Unnamed{})
        << "region";
    EXPECT_EQ(unnamedIn([&] { control<QAction>(form, "ChangeHotkey1")->trigger(); }), Unnamed{})
        << "hotkey";
    EXPECT_EQ(unnamedIn([&] { control<QAction>(form, "Language1")->trigger(); }), Unnamed{})
        << "language";
    EXPECT_EQ(unnamedIn([&] { control<QAction>(form, "SendFeedback1")->trigger(); }), Unnamed{})
        << "feedback";
    EXPECT_EQ(unnamedIn([&] { control<QAction>(form, "About1")->trigger(); }), Unnamed{})
        << "about";
}

// Names each instance after its file up to the first dot, e.g. "German.lang.txt" gives "German"
// and "" gives "English".
INSTANTIATE_TEST_SUITE_P(Languages, AccessibleNames,
                         ::testing::Values("", "German.lang.txt", "Arabic.lang.txt"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             const std::string file = p.param;
                             return file.empty() ? std::string("English")
                                                 : file.substr(0, file.find('.'));
                         });

} // namespace
} // namespace brelo::test
