// The Theme items of the View menu: the stored choice, the look at start-up and at once, and
// the desktop's colour scheme from the portal on a session bus of the test's own.
#include "desktop/ui/HotkeyBinding.h"
#include "platform/ColorScheme.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"
#include "support/DesktopBus.h"
#include "ui/UiTestSupport.h"
#include "widgets/LinkLabel.h"
#include "widgets/StopSymbol.h"
#include "widgets/Themes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <cmath>
#include <fstream>
#include <optional>

namespace brelo::test {
namespace {

// Dark counts only when the dark style is active and the palette's window colour has a lightness
// below 100 on Qt's 0 to 255 scale.
bool looksDark() {
    return CurrentStyleName() == DarkStyleName &&
           QApplication::palette().color(QPalette::Window).lightness() < 100;
}

// Light needs the light style and a window lightness above 180, so a palette between 100 and 180
// counts as neither look.
bool looksLight() {
    return CurrentStyleName() == LightStyleName &&
           QApplication::palette().color(QPalette::Window).lightness() > 180;
}

// The fixture needs the display and the private session bus; SetUp saves GTK_THEME and
// XDG_CONFIG_HOME, then points the config folder at the test's own xdg folder and clears
// GTK_THEME, so only what a case writes there or sets itself decides the desktop look.
class Themes : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
        ASSERT_FALSE(processSessionBus().isEmpty()) << "the private session bus did not start";
        services = std::make_unique<ServiceConnection>(processSessionBus());
        m_gtkTheme = qgetenv("GTK_THEME");
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        // No GTK settings of the developer's own decide anything here.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((exe.dir.path() / "xdg").string()));
        qunsetenv("GTK_THEME");
    }
    void TearDown() override {
        // The form goes first, then the portal server, then the bus connection it was registered
        // on.
        form.reset();
        portal.reset();
        services.reset();
        // The light style is put back so later tests start in the light look.
        ApplyStyle(LightStyleName);
        qputenv("GTK_THEME", m_gtkTheme);
        qputenv("XDG_CONFIG_HOME", m_configHome);
    }
    // Registers a portal settings server on the private bus that answers with the given scheme;
    // older is passed through from a case's olderPortal.
    void offerPortal(unsigned scheme, bool older = false) {
        portal = std::make_unique<PortalSettingsServer>(services->bus(), scheme, older);
        ASSERT_TRUE(portal->registered());
    }
    // Settings, when given, are written with a CRLF ending before the form is built, so the form
    // reads them at start-up; with none, whatever file is already there stays.
    void open(const std::string& settings = {}) {
        if (!settings.empty())
            exe.storeSettings(settings + "\r\n");
        form = std::make_unique<TAppForm>(exe.windowOptions());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    std::string stored() const {
        // "<missing>" is returned when the key is absent, so an absent Theme can be told apart
        // from an empty one.
        return SettingsIni(exe.settingsFile()).ReadString(SettingsSection, "Theme", "<missing>");
    }
    // One character per Theme item, in the order Automatic, Dark, Light: "x" when checked, "-"
    // when not; for example "-x-" means only Dark is ticked.
    std::string ticks() const {
        std::string t;
        for (QAction* a : {control<QAction>(form, "Automatic1"), control<QAction>(form, "Dark1"),
                           control<QAction>(form, "Light1")})
            t += a->isChecked() ? "x" : "-";
        return t;
    }

    ExeFolder exe;
    std::unique_ptr<ServiceConnection> services;
    std::unique_ptr<PortalSettingsServer> portal;
    std::unique_ptr<TAppForm> form;
    ModalCatcher catcher{[this] { return form.get(); }};
    QByteArray m_gtkTheme;
    QByteArray m_configHome;
};

struct StartCase {
    const char* name;
    // With no stored theme, open still writes a settings file, but one that holds only an
    // unrelated key.
    std::optional<std::string> storedTheme; // none: no settings file
    std::optional<unsigned> portalScheme;   // none: no portal on the bus
    bool olderPortal;
    const char* gtkTheme;    // GTK_THEME, or null
    const char* gtkSettings; // GTK 3's settings.ini, or null
    bool dark;
    const char* ticks; // Automatic, Dark, Light
};

// Makes gtest print a case by its name instead of its raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class ThemeAtStart : public Themes, public ::testing::WithParamInterface<StartCase> {};

// Each case sets up only the sources it names: the portal, GTK_THEME, and GTK's settings.ini under
// the xdg folder that SetUp made the config folder.
TEST_P(ThemeAtStart, StoredChoiceAndDesktopGiveTheLookAndTheTick) {
    const StartCase& c = GetParam();
    if (c.portalScheme)
        offerPortal(*c.portalScheme, c.olderPortal);
    if (c.gtkTheme)
        qputenv("GTK_THEME", c.gtkTheme);
    if (c.gtkSettings) {
        std::filesystem::create_directories(exe.dir.path() / "xdg" / "gtk-3.0");
        std::ofstream(exe.dir.path() / "xdg" / "gtk-3.0" / "settings.ini") << c.gtkSettings;
    }
    open(c.storedTheme ? "Theme=" + *c.storedTheme : "OutputFormat=MKV");
    // Both looks are checked, so a palette that counts as neither fails one of the two
    // expectations.
    EXPECT_EQ(c.dark, looksDark()) << CurrentStyleName().toStdString();
    EXPECT_EQ(!c.dark, looksLight());
    EXPECT_EQ(ticks(), c.ticks);
    // Start-up writes no theme.
    EXPECT_EQ(stored(), c.storedTheme ? *c.storedTheme : "<missing>");
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeAtStart,
    ::testing::Values(
        StartCase{"NothingStoredDesktopDark", {}, 1u, false, nullptr, nullptr, true, "x--"},
        StartCase{"AutoDesktopLight", "Auto", 2u, false, nullptr, nullptr, false, "x--"},
        StartCase{"AutoOlderPortalDark", "Auto", 1u, true, nullptr, nullptr, true, "x--"},
        StartCase{"LightWhileDesktopDark", "Light", 1u, false, nullptr, nullptr, false, "--x"},
        StartCase{"DarkWhileDesktopLight", "Dark", 2u, false, nullptr, nullptr, true, "-x-"},
        StartCase{"LowerCaseWordTicksNothing", "dark", 1u, false, nullptr, nullptr, false, "---"},
        StartCase{"NoPortalDarkGtkTheme", {}, {}, false, "Adwaita:dark", nullptr, true, "x--"},
        StartCase{"NoPreferenceGtkThemeLight", "Auto", 0u, false, "Adwaita", nullptr, false, "x--"},
        StartCase{"NoPortalGtkSettingsPreferDark",
                  {},
                  {},
                  false,
                  nullptr,
                  "[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=1\n",
                  true,
                  "x--"},
        StartCase{"NoPreferenceGtkThemeDark", "Auto", 0u, false, "Yaru-dark", nullptr, true,
                  "x--"}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return p.param.name; });

// The portal answers so that Automatic gives the light look; the start-up check makes sure the
// switch to dark below is seen as a change.
TEST_F(Themes, MenuItemsStoreTheChoiceAndApplyItAtOnce) {
    offerPortal(2);
    open();
    ASSERT_TRUE(looksLight());
    control<QAction>(form, "Dark1")->trigger();
    EXPECT_EQ(stored(), "Dark");
    EXPECT_TRUE(looksDark());
    EXPECT_EQ(ticks(), "-x-");
    // The file is removed before the same item is chosen again; Dark reappearing in it shows the
    // choice is written even when it has not changed.
    std::filesystem::remove(exe.settingsFile());
    control<QAction>(form, "Dark1")->trigger(); // the same choice again is written again
    EXPECT_EQ(stored(), "Dark");
    EXPECT_TRUE(looksDark());
    control<QAction>(form, "Light1")->trigger();
    EXPECT_EQ(stored(), "Light");
    EXPECT_TRUE(looksLight());
    EXPECT_EQ(ticks(), "--x");
    control<QAction>(form, "Automatic1")->trigger();
    EXPECT_EQ(stored(), "Auto");
    // Automatic gives the light look again because the portal still answers with the scheme
    // offered at the start.
    EXPECT_TRUE(looksLight());
    EXPECT_EQ(ticks(), "x--");
    EXPECT_TRUE(catcher.seen().empty());
}

TEST_F(Themes, AutomaticFollowsTheDesktopLiveAndOnlyWhileChosen) {
    offerPortal(2);
    open("Theme=Auto");
    ASSERT_TRUE(looksLight());
    portal->announce(1);
    // Up to ten seconds, as the change arrives asynchronously over the bus.
    EXPECT_TRUE(waitFor(looksDark, 10000));
    portal->announce(2);
    EXPECT_TRUE(waitFor(looksLight, 10000));

    control<QAction>(form, "Dark1")->trigger();
    portal->announce(2);
    // The portal's answer comes after its announcement, which has reached the program by then.
    EXPECT_FALSE(platform::AppsUseDarkTheme());
    // Delivers the pending announcement; the look must still be dark afterwards.
    QCoreApplication::processEvents();
    EXPECT_TRUE(looksDark());

    control<QAction>(form, "Automatic1")->trigger();
    // Choosing Automatic again applies the desktop's current scheme at once, with no waiting.
    EXPECT_TRUE(looksLight());
    portal->announce(1);
    EXPECT_TRUE(waitFor(looksDark, 10000));
}

// Contrast as the web's accessibility rules measure it: 4.5 for text, 3 for what is only seen.
double luminance(const QColor& c) {
    // Turns a 0 to 1 colour channel into linear light: below 0.03928 it is divided by 12.92, above
    // it follows the 2.4 power curve.
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // The weighted sum gives 0 for black and 1 for white.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// Either order gives the same ratio, from 1 for equal colours up to 21: white on black is (1 +
// 0.05) / (0 + 0.05) = 21.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(Themes, DarkLookIsReadableEverywhere) {
    offerPortal(2);
    open("Theme=Dark");
    ASSERT_TRUE(looksDark());
    const QPalette p = QApplication::palette();
    struct Pair {
        const char* what;
        QColor text;
        QColor background;
        double least;
    };
    QLineEdit* field = control<QLineEdit>(form, "Edit1");
    // A copy of the engine's state with the output field marked busy is passed in to read the
    // field's busy text colour, then the flag is cleared again so the rest of the test sees the
    // normal field.
    ControlState busy = form->root().engine().state();
    busy.outputFieldBusy = true;
    form->stateChanged(busy);
    const QColor busyText = field->palette().color(QPalette::Text);
    busy.outputFieldBusy = false;
    form->stateChanged(busy);
    // The least ratio per pair: 7 for body and field text, 4.5 for buttons, selection, links and
    // tooltips, 3 for disabled items.
    const Pair pairs[] = {
        {"window text", p.color(QPalette::WindowText), p.color(QPalette::Window), 7},
        {"field text", p.color(QPalette::Text), p.color(QPalette::Base), 7},
        {"button text", p.color(QPalette::ButtonText), p.color(QPalette::Button), 4.5},
        {"selected menu item", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight),
         4.5},
        {"link", p.color(QPalette::Link), p.color(QPalette::Window), 4.5},
        {"link in a list", p.color(QPalette::Link), p.color(QPalette::Base), 4.5},
        {"tooltip", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase), 4.5},
        {"disabled item", p.color(QPalette::Disabled, QPalette::WindowText),
         p.color(QPalette::Window), 3},
        {"disabled field", p.color(QPalette::Disabled, QPalette::Text),
         p.color(QPalette::Disabled, QPalette::Base), 3},
        {"output field", field->palette().color(QPalette::Text),
         field->palette().color(QPalette::Base), 7},
        {"output field in use", busyText, field->palette().color(QPalette::Base), 7},
    };
    for (const Pair& pair : pairs)
        EXPECT_GE(contrast(pair.text, pair.background), pair.least) << pair.what;
}

// The edges of unchecked check boxes and radio buttons, fields and buttons, and the keyboard
// focus, read from the rendered pixels: each stands out from what surrounds it by 3:1 at least.
TEST_F(Themes, DarkLookDrawsEdgesThatStandOut) {
    ApplyStyle(DarkStyleName);
    QWidget panel;
    auto* column = new QVBoxLayout(&panel);
    auto* box = new QCheckBox("Check", &panel);
    auto* radio = new QRadioButton("Radio", &panel);
    auto* field = new QLineEdit(&panel);
    auto* button = new QPushButton("Button", &panel);
    auto* list = new QComboBox(&panel);
    list->addItem("Item");
    auto* number = new QSpinBox(&panel);
    for (QWidget* w : std::initializer_list<QWidget*>{box, radio, field, button, list, number})
        column->addWidget(w);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QColor window = panel.palette().color(QPalette::Window);
    const QColor base = panel.palette().color(QPalette::Base);

    // The greatest contrast, against background, of the pixels of image within area.
    auto strongest = [](const QImage& image, const QRect& area, const QColor& background) {
        // Starts at 1, the lowest ratio there is, and skips points outside the image, so an area
        // that sticks past the widget does no harm.
        double best = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.rect().contains(x, y))
                    best = std::max(best, contrast(image.pixelColor(x, y), background));
        return best;
    };
    // The edge: a band two pixels wide just inside the rectangle.
    auto edge = [&](QWidget* w, const QRect& r, const QColor& outside, const QColor& inside) {
        const QImage image = w->grab().toImage();
        const QRect ring[] = {
            QRect(r.left(), r.top(), r.width(), 2), QRect(r.left(), r.bottom() - 1, r.width(), 2),
            QRect(r.left(), r.top(), 2, r.height()), QRect(r.right() - 1, r.top(), 2, r.height())};
        double least = 100;
        for (const QRect& side : ring)
            least =
                std::min({least, strongest(image, side, outside), strongest(image, side, inside)});
        return least;
    };
    QStyleOptionButton check;
    check.initFrom(box);
    const QRect checkIndicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &check, box);
    QStyleOptionButton round;
    round.initFrom(radio);
    const QRect radioIndicator =
        radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &round, radio);
    // A circle touches its square's sides only near their middles.
    const QRect radioMiddle =
        radioIndicator.adjusted(radioIndicator.width() / 3, 0, -radioIndicator.width() / 3, 0);
    // The check box's indicator is judged against the window outside it and the field colour
    // inside it.
    EXPECT_GE(edge(box, checkIndicator, window, base), 3) << "check box";
    EXPECT_GE(strongest(radio->grab().toImage(),
                        QRect(radioMiddle.left(), radioMiddle.top(), radioMiddle.width(), 2),
                        window),
              3)
        << "radio button";
    EXPECT_GE(edge(field, field->rect(), window, base), 3) << "field";
    // Buttons and the drop-down list are judged against the button colour inside them.
    EXPECT_GE(edge(button, button->rect(), window, panel.palette().color(QPalette::Button)), 3)
        << "button";
    EXPECT_GE(edge(list, list->rect(), window, panel.palette().color(QPalette::Button)), 3)
        << "list";
    EXPECT_GE(edge(number, number->rect(), window, base), 3) << "number";

    // The focus frame of a check box stands out as much: among the pixels that the focus
    // changes, some differ from the window by 3:1.
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    number->setFocus();
    const QImage before = box->grab().toImage();
    // Tab from the spin box, the last control, wraps round to the check box.
    QTest::keyClick(number, Qt::Key_Tab); // from the last control round to the first
    ASSERT_TRUE(box->hasFocus());
    const QImage after = box->grab().toImage();
    ASSERT_EQ(before.size(), after.size());
    // Only pixels that changed when the focus arrived count, so the box's own edges cannot pass
    // for a focus frame.
    double focusContrast = 1;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y))
                focusContrast = std::max(focusContrast, contrast(after.pixelColor(x, y), window));
    EXPECT_GE(focusContrast, 3) << "focus frame";
}

// The keyboard focus shows in both looks as a frame, read from the rendered pixels of each kind
// of control: pixels that stand out by 3:1 from the surfaces on both sides of it, along at least
// the control's width.
TEST_F(Themes, FocusFrameStandsOutInBothLooks) {
    for (const QString& look : {LightStyleName, DarkStyleName}) {
        SCOPED_TRACE(look.toStdString());
        ApplyStyle(look);
        QWidget panel;
        auto* column = new QVBoxLayout(&panel);
        auto* button = new QPushButton("Button", &panel);
        auto* box = new QCheckBox("Check", &panel);
        auto* radio = new QRadioButton("Radio", &panel);
        auto* field = new QLineEdit(&panel);
        auto* list = new QComboBox(&panel);
        list->addItem("Item");
        auto* number = new QSpinBox(&panel);
        auto* link = new LinkLabel(&panel);
        link->setText("example.com");
        const struct {
            QWidget* control;
            QPalette::ColorRole inside;
            const char* what;
        } rows[] = {{button, QPalette::Button, "button"},      {box, QPalette::Window, "check box"},
                    {radio, QPalette::Window, "radio button"}, {field, QPalette::Base, "field"},
                    {list, QPalette::Button, "list"},          {number, QPalette::Base, "number"},
                    {link, QPalette::Window, "link"}};
        for (const auto& row : rows)
            column->addWidget(row.control);
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        const QColor window = panel.palette().color(QPalette::Window);
        // Focus is first put on another control (the check box when the button is measured, the
        // button otherwise), so the "before" picture shows the control unfocused; both moves use
        // the Tab reason.
        for (const auto& row : rows) {
            (row.control == button ? static_cast<QWidget*>(box) : button)
                ->setFocus(Qt::TabFocusReason);
            const QImage before = row.control->grab().toImage();
            row.control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(row.control->hasFocus()) << row.what;
            const QImage after = row.control->grab().toImage();
            ASSERT_EQ(before.size(), after.size());
            const QColor inside = panel.palette().color(row.inside);
            // Counts pixels changed by the focus that stand out by 3 from both the window and the
            // control's inside colour; the count must reach the control's width in pixels.
            int standing = 0;
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x)
                    if (after.pixel(x, y) != before.pixel(x, y) &&
                        std::min(contrast(after.pixelColor(x, y), window),
                                 contrast(after.pixelColor(x, y), inside)) >= 3)
                        ++standing;
            EXPECT_GE(standing, row.control->width()) << row.what;
        }
    }
}

// Pictures for the eye, beside the test output: the main window, an open menu and a dialog in
// each look.
// A push button's caption stands beside its icon in both directions and both looks, the two
// centred together: right to left the caption is just left of the icon, not at the left border.
TEST_F(Themes, IconButtonsKeepTheirCaptionBesideTheIconInBothDirections) {
    const struct {
        const QString& look;
        Qt::LayoutDirection direction;
    } cases[] = {
        {LightStyleName, Qt::LeftToRight},
        {LightStyleName, Qt::RightToLeft},
        {DarkStyleName, Qt::LeftToRight},
        {DarkStyleName, Qt::RightToLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.look + (c.direction == Qt::RightToLeft ? " RTL" : " LTR")).toStdString());
        ApplyStyle(c.look);
        QPushButton button("MMMM");
        button.setLayoutDirection(c.direction);
        // A pure red icon, so its pixels are told from the caption's by the colour limits below.
        QPixmap red(20, 20);
        red.fill(Qt::red);
        button.setIcon(QIcon(red));
        button.setIconSize(red.size());
        button.resize(240, 40);
        const QImage image = button.grab().toImage();
        // Sampled in the middle column, eight pixels from the top, above the icon and caption.
        const QColor background = image.pixelColor(120, 8);
        int iconLeft = image.width(), iconRight = -1, textLeft = image.width(), textRight = -1;
        // Six pixels are skipped on every side so the button's own border is not counted.
        for (int y = 6; y < image.height() - 6; ++y)
            for (int x = 6; x < image.width() - 6; ++x) {
                const QColor p = image.pixelColor(x, y);
                if (p.red() > 200 && p.green() < 60 && p.blue() < 60) {
                    iconLeft = std::min(iconLeft, x);
                    iconRight = std::max(iconRight, x);
                } else if (std::abs(p.lightness() - background.lightness()) > 60) {
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                }
            }
        ASSERT_GE(iconRight, 0);
        ASSERT_GE(textRight, 0);
        // Right to left the icon sits right of the caption; for example, left to right an icon
        // over 100-119 and a caption from 124 give a gap of 4, which must lie between 1 and 10.
        const int gap =
            c.direction == Qt::RightToLeft ? iconLeft - textRight : textLeft - iconRight;
        EXPECT_GT(gap, 0) << "icon " << iconLeft << "-" << iconRight << ", caption " << textLeft
                          << "-" << textRight;
        EXPECT_LE(gap, 10);
        const int left = std::min(iconLeft, textLeft);
        // The margins left of the icon and caption together and right of them may differ by at
        // most 6 pixels.
        const int right = image.width() - 1 - std::max(iconRight, textRight);
        EXPECT_LE(std::abs(left - right), 6) << "not centred: " << left << " and " << right;
    }
}

// STOP's symbol is a filled square that stands out from the button in both looks, enabled or not,
// never the hollow square of a check box.
TEST_F(Themes, TheStopSymbolIsAFilledSquareThatStandsOut) {
    for (const QString& look : {LightStyleName, DarkStyleName}) {
        ApplyStyle(look);
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE((look + (enabled ? " enabled" : " disabled")).toStdString());
            QPushButton button;
            button.setIcon(StopSymbol());
            button.setIconSize(QSize(24, 24));
            button.setEnabled(enabled);
            button.resize(60, 40);
            const QImage image = button.grab().toImage();
            // Background sampled at the left edge, halfway down; the middle point is the centre of
            // the 60 by 40 button.
            const QColor background = image.pixelColor(6, 20);
            const QPoint middle(30, 20);
            // A disabled control needs no contrast; its symbol is still a whole square.
            const double needed = enabled ? 4.5 : 1.2;
            int filled = 0;
            double least = 100;
            // All 121 pixels of the 11 by 11 block around the middle must reach the needed
            // contrast; a hollow square leaves its centre at the button's own colour, about 1:1.
            for (int y = middle.y() - 5; y <= middle.y() + 5; ++y)
                for (int x = middle.x() - 5; x <= middle.x() + 5; ++x) {
                    const double c = contrast(image.pixelColor(x, y), background);
                    least = std::min(least, c);
                    filled += c >= needed ? 1 : 0;
                }
            EXPECT_EQ(filled, 121) << "the square's middle is not filled, least contrast " << least;
        }
    }
}

TEST_F(Themes, ScreenshotsOfBothLooks) {
    offerPortal(2);
    open();
    // Saved in a screenshots folder next to the binary folder.
    const auto dir = std::filesystem::path(BRELO_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    // Each picture is drawn in its look; the View menu's is not judged, as its one item, open
    // and so marked in the selection colour, fills it.
    auto save = [&](QWidget* w, const std::string& name) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << name;
        if (name.find("-menu.") == std::string::npos)
            expectDrawnInLook(w, name.find("-dark-") != std::string::npos, name);
        EXPECT_TRUE(w->grab().save(QString::fromStdString((dir / name).string())));
    };
    for (QAction* look : {control<QAction>(form, "Light1"), control<QAction>(form, "Dark1")}) {
        look->trigger();
        const std::string name = look == control<QAction>(form, "Dark1") ? "dark" : "light";
        save(form.get(), "theme-" + name + "-main-window.png");
        // The bar's second title is the View menu; its first action is the Theme item, which
        // carries the submenu.
        QMenu* view = form->menuBar()->actions().at(1)->menu();
        ASSERT_NE(view, nullptr);
        view->popup(form->mapToGlobal(QPoint(40, 0)));
        // Marks the Theme item active, then opens its submenu just right of the View menu.
        view->setActiveAction(view->actions().constFirst());
        view->actions().constFirst()->menu()->popup(view->mapToGlobal(QPoint(view->width(), 0)));
        save(view, "theme-" + name + "-menu.png");
        save(view->actions().constFirst()->menu(), "theme-" + name + "-submenu.png");
        // The submenu is hidden before its parent menu.
        view->actions().constFirst()->menu()->hide();
        view->hide();
        // Opens the hotkey dialog, which must exist once the item has run; it is closed at the end
        // of each look so the next look opens it afresh.
        control<QAction>(form, "ChangeHotkey1")->trigger();
        ASSERT_NE(form->root().hotkey().form(), nullptr);
        save(form->root().hotkey().form(), "theme-" + name + "-dialog.png");
        form->root().hotkey().form()->close();
    }
}

} // namespace
} // namespace brelo::test
