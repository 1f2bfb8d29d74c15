// Menus from the keyboard: each title and item has an access key unique within its menu in every
// language, Alt+key opens a menu and F10 the first one.
#include "widgets/MenuKeys.h"
#include "capture_area/ui/WhichRegionForm.h"
#include "capture_area/ui/WindowForm.h"
#include "localisation/QtTranslate.h"
#include "localisation/ui/TranslateForm.h"
#include "store/SettingsIni.h"
#include "support/CaptionFit.h"
#include "support/MenuKeyCheck.h"
#include "widgets/Themes.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace brelo::test {
namespace {

// A menu bar of the program's own captions, a submenu among them.
struct Menus {
    QMainWindow window;
    // Each action beside its untranslated English caption, in creation order: a menu's title, then
    // its items, with the Theme item followed by its three submenu items; captions[0] is the File
    // title and captions[3] the File menu's Exit item.
    std::vector<std::pair<QAction*, const char*>> captions;

    Menus() {
        const std::vector<std::pair<const char*, std::vector<const char*>>> menus = {
            {"File", {"Refresh Device List", "Refresh Hardware Encodings", "Exit"}},
            {"View", {"Theme"}},
            {"Settings",
             {"Change Hotkey...", "Minimize to System Tray", "Minimize when recording starts",
              "Restore when recording is complete", "No mouse pointer", "Draw mouse pointer",
              "Highlight mouse pointer", "Software encoding", "Hardware encoding",
              "Reset to Defaults"}},
            {"Help", {"Online Help", "Language...", "Send Feedback...", "About..."}},
        };
        for (const auto& [title, items] : menus) {
            // Titles and items start with empty text and get captions only in translate(), so
            // KeepAccessKeys can be installed before any caption exists.
            QMenu* menu = window.menuBar()->addMenu(QString());
            captions.emplace_back(menu->menuAction(), title);
            for (const char* item : items) {
                QAction* a = menu->addAction(QString());
                captions.emplace_back(a, item);
                if (std::string(item) == "Theme") {
                    // The submenu is parented to its menu, so it is freed together with the
                    // window.
                    auto* sub = new QMenu(menu);
                    a->setMenu(sub);
                    for (const char* look : {"Automatic", "Dark", "Light"})
                        captions.emplace_back(sub->addAction(QString()), look);
                }
            }
            // Puts a separator before each menu's last item: before Exit, before Theme (the View
            // menu's only item), before Reset to Defaults and before About.
            menu->insertSeparator(menu->actions().back());
        }
    }
    // Sets each caption to its translation in the current language; calling it again gives every
    // action the same text once more.
    void translate() {
        for (auto& [action, text] : captions)
            action->setText(TranslateQ(text));
    }
};

class MenuKeys : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    }
    void TearDown() override {
        Catalogue::global().LoadLanguage("", "/nonexistent", 1033); // later tests expect English
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

// The language count is checked first so a missing catalogue cannot pass unnoticed.
TEST_F(MenuKeys, EveryTitleAndItemHasAKeyOfItsOwnInEveryLanguage) {
    const std::vector<std::string> languages = shippedLanguages();
    ASSERT_EQ(languages.size(), 33u);
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        useLanguage(language);
        Menus m;
        // Keys are kept from before the captions are set, so every caption is keyed as it arrives.
        KeepAccessKeys(*m.window.menuBar());
        m.translate();
        // accessKeyProblems returns an empty string when every title and item has a key of its own
        // within its menu.
        EXPECT_EQ(accessKeyProblems(m.window.menuBar()->actions()), "");
        // Captions given once more keep their one key.
        const QString before = m.captions.front().first->text();
        m.translate();
        EXPECT_EQ(m.captions.front().first->text(), before);
        EXPECT_EQ(accessKeyProblems(m.window.menuBar()->actions()), "");
    }
}

// Items that come later, a menu filled as it opens among them, are keyed as they come; an "&" of
// a caption (a file's name) is shown as it is, and a shortcut's text after a tab holds no key.
TEST_F(MenuKeys, ItemsAddedOrFilledWhenAMenuOpensGetKeysToo) {
    QMenuBar bar;
    KeepAccessKeys(bar);
    QMenu* file = bar.addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Exit"));
    auto* recent = new QMenu(QStringLiteral("Recent"), file);
    // Recent goes in before Exit, so File starts with two actions: Recent and Exit.
    file->insertMenu(file->actions().front(), recent);
    // Clears and refills on every show, as a list filled when it opens would; the "&&" in the
    // third name is an escaped ampersand, not a key.
    QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] {
        recent->clear();
        for (const char* name : {"output (1).mkv", "output (2).mkv", "Tom && Jerry.mkv"})
            recent->addAction(QString::fromUtf8(name));
    });
    // Start Recording is added only while File has fewer than three actions, so showing the menu
    // again adds no duplicate.
    QObject::connect(file, &QMenu::aboutToShow, file, [file] {
        if (file->actions().size() < 3)
            file->addAction(QStringLiteral("Start Recording\tCtrl+Alt+V"));
    });
    // The signals are emitted directly, without showing any menu; Recent is filled first, then
    // File gets its new item.
    emit recent->aboutToShow();
    emit file->aboutToShow();
    EXPECT_EQ(accessKeyProblems(bar.actions()), "");
    QStringList shown;
    for (const QAction* a : recent->actions())
        shown << a->text();
    // The second name shares its leading letters with the first and is keyed on its "2"; the
    // escaped "&&" stays as it is while the key goes on its first letter.
    EXPECT_EQ(shown, (QStringList{"&output (1).mkv", "output (&2).mkv", "&Tom && Jerry.mkv"}))
        << shown.join(" | ").toStdString();
    // The key lands in the caption before the tab; the shortcut text after it is left unmarked.
    EXPECT_EQ(file->actions().back()->text(), "&Start Recording\tCtrl+Alt+V");
    // Removing the key marker also turns the escaped "&&" back into one "&".
    EXPECT_EQ(WithoutAccessKey(recent->actions().back()->text()), "Tom & Jerry.mkv");
    // A caption set anew is keyed anew, and the others make room or keep theirs.
    recent->setTitle(QStringLiteral("Exit"));
    EXPECT_EQ(accessKeyProblems(bar.actions()), "");
}

// The dialogs' own menus (the region dialog's, the window picker's, the language dialog's).
TEST_F(MenuKeys, EveryDialogsMenuHasKeysInEveryLanguage) {
    // The region dialog reads and writes its settings in a file inside a temporary folder.
    TempDir dir;
    SettingsIni settings(dir / "settings.ini");
    CaptureRegion region{0, 0, 640, 480};
    // One monitor of 1280 by 720 at 96.
    const std::vector<MonitorInfo> monitors{{{0, 0, 1280, 720}, 96}};
    for (const std::string& language : shippedLanguages()) {
        SCOPED_TRACE(language);
        useLanguage(language);
        TFormWhichRegion regionDialog(settings, region, nullptr, monitors);
        TWindowForm picker;
        // An empty list of languages and a callback that does nothing; only its menus matter here.
        TTranslateForm languages(Catalogue::global(), QStringList{}, [](const QString&) {});
        for (const QWidget* dialog :
             std::initializer_list<const QWidget*>{&regionDialog, &picker, &languages}) {
            const QList<QMenu*> menus = dialog->findChildren<QMenu*>();
            // Each dialog must have at least one menu, so a dialog with none fails instead of
            // passing with no menus to check.
            EXPECT_FALSE(menus.isEmpty());
            for (const QMenu* menu : menus)
                EXPECT_EQ(accessKeyProblems(menu->actions()), "")
                    << dialog->metaObject()->className();
        }
    }
}

TEST_F(MenuKeys, KeysAreChosenFromTheCaptionOrAppendedWhereItHasNoLetterToType) {
    const struct {
        const char* language;
        const char* title;
        const char* keyed;
    } rows[] = {
        {"", "File", "&File"},
        {"German.lang.txt", "Settings", "&Einstellungen"},
        {"Russian.lang.txt", "File", "&Файл"},
        // Never on a letter that a vowel sign, a nukta or a virama joins to its neighbours.
        {"Hindi.lang.txt", "File", "फ़ा&इल"},
        {"Hindi.lang.txt", "Settings", "सेटिंग्स(&A)"},
        {"ChineseSimplified.lang.txt", "File", "文件(&A)"},
    };
    // Each row builds its own bar with KeepAccessKeys installed before the menu is added, so the
    // title is keyed the moment it is inserted.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        useLanguage(row.language);
        QMenuBar bar;
        KeepAccessKeys(bar);
        QMenu* menu = bar.addMenu(TranslateQ(row.title));
        EXPECT_EQ(menu->title(), QString::fromUtf8(row.keyed));
    }
}

TEST_F(MenuKeys, AltAndALetterOpenThatMenuAndF10TheFirstAndALoneAltReachesTheBar) {
    // A fixed look, so the menus draw the same whatever the previous test left.
    ApplyStyle(LightStyleName);
    Menus m;
    KeepAccessKeys(*m.window.menuBar());
    m.translate();
    // Installed after the captions are set; F10 should then open the first menu.
    OpenFirstMenuOnF10(m.window);
    m.window.show();
    m.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m.window));
    // The popup menu open at this moment, or nullptr when none is.
    auto shown = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };

    // With English captions the Help title is keyed on H.
    QTest::keyClick(&m.window, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != nullptr; }, 5000));
    EXPECT_EQ(shown()->title(), "&Help");
    // The first Escape closes the Help menu; the second goes to whichever widget holds the focus
    // once the menu has closed.
    QTest::keyClick(shown(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == nullptr; }, 5000));

    QTest::keyClick(&m.window, Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != nullptr; }, 5000));
    EXPECT_EQ(shown()->title(), "&File");
    // In the open menu the item's letter alone runs it.
    int exits = 0;
    // captions[3] is the File menu's Exit item, keyed on E.
    QObject::connect(m.captions[3].first, &QAction::triggered, [&] { ++exits; });
    // A bare E in the open File menu must run Exit once and close the menu.
    QTest::keyClick(shown(), Qt::Key_E);
    EXPECT_EQ(exits, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == nullptr; }, 5000));

    // A lone Alt, pressed and released with no other key, gives the bar the focus with the first
    // title, File, as its active action.
    QTest::keyPress(&m.window, Qt::Key_Alt);
    QTest::keyRelease(&m.window, Qt::Key_Alt);
    EXPECT_TRUE(m.window.menuBar()->hasFocus());
    EXPECT_EQ(m.window.menuBar()->activeAction(), m.captions.front().first);
}

} // namespace
} // namespace brelo::test
