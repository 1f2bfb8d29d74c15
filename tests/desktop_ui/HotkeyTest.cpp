// The global hotkey on a real X server: keys pressed with xdotool, grabs held by other clients,
// the dialog that chooses another key and restarts.
#include "DesktopWindow.h"
#include "desktop/ui/FormHotkey.h"
#include "localisation/QtTranslate.h"
#include "support/CaptionFit.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

namespace brelo::test {
namespace {

class Hotkey : public DesktopWindow {
protected:
    // Another program's window, focused, so that the key does not go to the recorder's window.
    void focusAnotherProgram() {
        other.start("xmessage", {"-name", "brelo-other", "another program has the focus"});
        ASSERT_TRUE(other.waitForStarted());
        XWindow window = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                for (XWindow w : desk.clientList())
                    window = desk.classOf(w) == "brelo-other" ? w : window;
                return window != 0;
            },
            20000));
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(window)}));
        ASSERT_TRUE(waitFor([&] { return desk.activeWindow() == window; }, 10000));
        otherWindow = window;
    }
    void TearDown() override {
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished();
        }
        DesktopWindow::TearDown();
    }

    QProcess other;
    XWindow otherWindow = 0;
};

TEST_F(Hotkey, CtrlAltVStartsAndStopsARecordingWhileAnotherProgramHasTheFocus) {
    open();
    ASSERT_EQ(form->root().hotkey().status(), platform::HotkeyStatus::Registered);
    EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text(), "RECORD (Ctrl + Alt + V)");
    focusAnotherProgram();

    ASSERT_TRUE(pressHotkey('V'));
    EXPECT_TRUE(recording());
    EXPECT_EQ(control<QPushButton>(form, "ButtonStop")->text(), "STOP (Ctrl + Alt + V)");
    ASSERT_TRUE(waitForFrames(10));
    EXPECT_EQ(desk.activeWindow(), otherWindow);

    ASSERT_TRUE(pressHotkey('V'));
    EXPECT_FALSE(control<QPushButton>(form, "ButtonStop")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000));
    const MediaInfo m = probeMedia(out / "output.mkv");
    EXPECT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_TRUE(catcher.seen().empty());
}

// The second key pauses and resumes from anywhere, and the file holds both stretches.
TEST_F(Hotkey, CtrlAltPPausesAndResumesWhileAnotherProgramHasTheFocus) {
    open();
    ASSERT_EQ(form->root().hotkey().status(), platform::HotkeyStatus::Registered);
    focusAnotherProgram();
    ASSERT_TRUE(pressHotkey('V'));
    ASSERT_TRUE(waitForFrames(10));
    auto* pause = control<QPushButton>(form, "ButtonPause");
    ASSERT_TRUE(pressHotkey('P'));
    EXPECT_TRUE(waitFor([&] { return form->root().engine().paused(); }, 10000));
    EXPECT_EQ(pause->text(), "Resume");
    ASSERT_TRUE(pressHotkey('P'));
    EXPECT_TRUE(waitFor([&] { return form->root().engine().recording(); }, 20000));
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(desk.activeWindow(), otherWindow);
    ASSERT_TRUE(waitForFrames(10));
    ASSERT_TRUE(pressHotkey('V'));
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000));
    const MediaInfo m = probeMedia(out / "output.mkv");
    EXPECT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_TRUE(catcher.seen().empty());
}

TEST_F(Hotkey, WorksWhateverLockKeysAreOn) {
    useStandIn("work");
    open();
    const QStringList locks[] = {{"Caps_Lock"}, {"Num_Lock"}, {"Caps_Lock", "Num_Lock"}};
    for (const QStringList& on : locks) {
        SCOPED_TRACE(on.join("+").toStdString());
        for (const QString& key : on)
            ASSERT_TRUE(xdotool({"key", key}));
        ASSERT_TRUE(pressHotkey('V'));
        EXPECT_TRUE(recording());
        ASSERT_TRUE(pressHotkey('V'));
        EXPECT_TRUE(waitFor([&] { return idle(); }, 20000));
        for (const QString& key : on)
            ASSERT_TRUE(xdotool({"key", key})); // off again
    }
}

TEST_F(Hotkey, KeysHeldDownUntilTheyRepeatCountOnce) {
    open();
    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+v"}));
    ASSERT_TRUE(waitFor([&] { return hotkeys == 1; }, 10000));
    ASSERT_TRUE(recording());
    // Held while the encoder reports progress three times, a second and more: long past the
    // keyboard's repeat delay, so that the server has sent repeated presses meanwhile.
    const bool framesSeen = waitForFrames(3);
    ASSERT_TRUE(xdotool({"keyup", "ctrl+alt+v"}));
    ASSERT_TRUE(framesSeen);
    EXPECT_EQ(hotkeys, 1);
    EXPECT_TRUE(recording());
    ASSERT_TRUE(pressHotkey('V'));
    EXPECT_TRUE(waitFor([&] { return idle(); }, 30000));
    EXPECT_EQ(hotkeys, 2);
}

// The stored character as the program reads it, and the combination it then answers to.
TEST_F(Hotkey, StoredCharacterChoosesTheCombination) {
    struct Case {
        const char* stored;
        char key;
    };
    const Case cases[] = {
        {"R", 'R'},     // another letter
        {" r \t", 'R'}, // blanks around it; a letter of either case names the same key
        {"7", '7'},     // a digit
        {"RR", 'V'},    // more than one character
        {",", 'V'},     // names no key of its own on every keyboard
        {"", 'V'},      // empty
    };
    useStandIn("work");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeSettings(std::string("HotkeyChar=") + c.stored);
        open();
        EXPECT_EQ(form->root().hotkey().character(), QChar::fromLatin1(c.key));
        EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text(),
                  QStringLiteral("RECORD (Ctrl + Alt + %1)").arg(QChar::fromLatin1(c.key)));
        ASSERT_TRUE(pressHotkey(c.key));
        EXPECT_TRUE(recording());
        ASSERT_TRUE(pressHotkey(c.key));
        EXPECT_TRUE(waitFor([&] { return idle(); }, 20000));
        form.reset(); // its combination is free again for the next
    }
}

TEST_F(Hotkey, DoesNothingDuringTheProbeOrWhileTheRecordingIsRewritten) {
    // Every test run of the probe works, and takes a while to end after its quit request.
    useStandIn("slow-quit");
    open(true);
    ASSERT_TRUE(form->root().probe().running());
    ASSERT_TRUE(pressHotkey('V'));
    EXPECT_TRUE(form->root().probe().running());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonStop")->isEnabled());
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Initializing...");
    EXPECT_FALSE(form->root().engine().recording());
    ASSERT_TRUE(waitFor([&] { return idle(); }, 60000));

    // MP4 is rewritten for players after STOP; the rewrite hangs here.
    qputenv("BRELO_FAKE_HANGING", ".finishing");
    control<QComboBox>(form, "ComboBox1")->setCurrentText("MP4");
    ASSERT_TRUE(pressHotkey('V'));
    ASSERT_TRUE(recording());
    ASSERT_TRUE(pressHotkey('V'));
    ASSERT_TRUE(waitFor([&] { return form->root().engine().mergeRunner().IsRunning(); }, 20000));
    EXPECT_FALSE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonStop")->isEnabled());
    ASSERT_TRUE(pressHotkey('V'));
    EXPECT_TRUE(form->root().engine().mergeRunner().IsRunning());
    EXPECT_FALSE(form->root().engine().recording());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonStop")->isEnabled());
    EXPECT_TRUE(catcher.seen().empty());
}

TEST_F(Hotkey, CombinationHeldByAnotherProgramIsNamedOnceAndTheMouseStillRecords) {
    DesktopSession otherProgram;
    ASSERT_TRUE(otherProgram.grabCtrlAlt('V'));
    useStandIn("work");
    open();
    EXPECT_EQ(form->root().hotkey().status(), platform::HotkeyStatus::InUse);
    EXPECT_TRUE(control<QLabel>(form, "LabelHotkey")->isVisible());
    EXPECT_EQ(control<QLabel>(form, "LabelHotkey")->text(), "Hotkey in use by another program");
    EXPECT_EQ(control<QLabel>(form, "LabelHotkey")->toolTip(),
              "Hotkey in use by another program (Ctrl + Alt + V)");
    // Read beside the status, whole.
    EXPECT_GE(control<QLabel>(form, "LabelHotkey")->width(),
              control<QLabel>(form, "LabelHotkey")
                  ->fontMetrics()
                  .horizontalAdvance(control<QLabel>(form, "LabelHotkey")->text()));
    EXPECT_TRUE(catcher.seen().empty()); // no box to click away
    screenshot("hotkey-in-use.png");

    // The key goes to the program that holds it.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+v"}));
    EXPECT_TRUE(waitFor([&] { return otherProgram.grabbedPresses() == 1; }, 10000));
    EXPECT_EQ(hotkeys, 0);
    EXPECT_FALSE(form->root().engine().recording());

    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    EXPECT_TRUE(recording());
    EXPECT_FALSE(control<QLabel>(form, "LabelHotkey")
                     ->isVisible()); // said once; the progress needs the room
    EXPECT_TRUE(control<QLabel>(form, "LabelProgress")->isVisible());
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return idle(); }, 20000));
    EXPECT_FALSE(control<QLabel>(form, "LabelHotkey")->isVisible());
    EXPECT_TRUE(catcher.seen().empty());
}

// The note is read whole in every language, written from the left or from the right: that
// another program holds the combination, and that a Wayland desktop without a shortcuts portal
// (the private bus has none) lets it work only within the window.
TEST_F(Hotkey, TheNotesOnTheCombinationFitInEveryLanguage) {
    std::filesystem::copy(binDir() / "Languages", exe.dir.path() / "Languages",
                          std::filesystem::copy_options::recursive);
    const std::vector<std::string> languages = shippedLanguages();
    ASSERT_EQ(languages.size(), 33u);
    for (const char* note :
         {"Hotkey in use by another program", "Hotkey works only while this window has focus"}) {
        SCOPED_TRACE(note);
        const bool wayland = std::string(note) != "Hotkey in use by another program";
        DesktopSession otherProgram;
        if (wayland)
            qputenv("XDG_SESSION_TYPE", "wayland");
        else
            ASSERT_TRUE(otherProgram.grabCtrlAlt('V'));
        for (const std::string& language : languages) {
            SCOPED_TRACE(language);
            form.reset();
            writeSettings("LanguageFile=" + language);
            open();
            auto* label = control<QLabel>(form, "LabelHotkey");
            ASSERT_TRUE(label->isVisible());
            EXPECT_EQ(label->text(), TranslateQ(note));
            EXPECT_EQ(cutCaptions(*form), std::vector<std::string>{});
            if (language == "Greek.lang.txt" || language == "Hindi.lang.txt" ||
                language == "Arabic.lang.txt")
                screenshot(("hotkey-" + std::string(wayland ? "window-" : "in-use-") +
                            language.substr(0, 5) + ".png")
                               .c_str());
        }
        form.reset();
        qunsetenv("XDG_SESSION_TYPE");
    }
    Catalogue::global().LoadLanguage("", "/nonexistent", 1033); // later tests expect English
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(Hotkey, ClosingTheProgramFreesTheCombination) {
    open();
    ASSERT_EQ(form->root().hotkey().status(), platform::HotkeyStatus::Registered);
    DesktopSession otherProgram;
    EXPECT_FALSE(otherProgram.grabCtrlAlt('V'));
    form.reset();
    EXPECT_TRUE(otherProgram.grabCtrlAlt('V'));
}

class HotkeyDialog : public Hotkey {
protected:
    TFormHotkey* openDialog() {
        control<QAction>(form, "ChangeHotkey1")->trigger();
        TFormHotkey* dialog = form->root().hotkey().form();
        if (!dialog || !QTest::qWaitForWindowExposed(dialog) ||
            !QTest::qWaitForWindowActive(dialog))
            return nullptr;
        return dialog;
    }
    // Types keys (xdotool names) into the dialog's key field as the user does.
    void type(TFormHotkey* dialog, const QString& keys) {
        dialog->HotKey1->setFocus();
        ASSERT_TRUE(waitFor([&] { return dialog->HotKey1->hasFocus(); }, 5000));
        const QString before = dialog->HotKey1->text();
        ASSERT_TRUE(xdotool({"key", keys}));
        // Every key typed here changes what the field shows.
        ASSERT_TRUE(waitFor([&] { return dialog->HotKey1->text() != before; }, 10000));
    }
    // OK, with answer to "Restart Application?".
    void pressOk(TFormHotkey* dialog, QMessageBox::StandardButton answer) {
        catcher.answer = answer;
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    }
};

TEST_F(HotkeyDialog, ShowsTheCurrentCombinationAndTakesWhateverKeyIsPressedWithCtrlAlt) {
    writeSettings("HotkeyChar=K");
    open();
    TFormHotkey* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Change Hotkey");
    EXPECT_EQ(dialog->Label1->text(), "Hotkey:");
    EXPECT_EQ(dialog->Button1->text(), "OK");
    EXPECT_EQ(dialog->Button2->text(), "Cancel");
    EXPECT_EQ(dialog->HotKey1->text(), "Ctrl+Alt+K");
    screenshot("hotkey-dialog.png");

    const struct {
        const char* keys;
        const char* shown;
    } cases[] = {
        {"r", "Ctrl+Alt+R"},       {"shift+t", "Ctrl+Alt+T"}, {"ctrl+alt+m", "Ctrl+Alt+M"},
        {"F5", "Ctrl+Alt+F5"},     {"4", "Ctrl+Alt+4"},       {"BackSpace", ""},
        {"super+g", "Ctrl+Alt+G"}, {"comma", "Ctrl+Alt+,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        type(dialog, c.keys);
        EXPECT_EQ(dialog->HotKey1->text(), c.shown);
    }
    // Escape is the dialog's Cancel: nothing is stored.
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitFor([&] { return form->root().hotkey().form() == nullptr; }, 5000));
    EXPECT_EQ(stored("HotkeyChar"), "K");
    EXPECT_EQ(started + ended, 0);
}

TEST_F(HotkeyDialog, ALetterIsStoredAndTheProgramRestartsWithItOnceTheUserAgrees) {
    open();
    TFormHotkey* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "r");

    // No: the dialog stays open, nothing is stored, nothing restarts.
    pressOk(dialog, QMessageBox::No);
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].caption, "Confirmation");
    EXPECT_EQ(catcher.seen()[0].text, "Restart Application?");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->HotKey1->text(), "Ctrl+Alt+R");
    EXPECT_EQ(stored("HotkeyChar"), "<missing>");
    EXPECT_EQ(started + ended, 0);

    pressOk(dialog, QMessageBox::Yes);
    ASSERT_EQ(catcher.seen().size(), 2u);
    EXPECT_EQ(stored("HotkeyChar"), "R");
    EXPECT_EQ(stored("PauseHotkeyChar"), "P"); // the second key, stored like the first
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);

    // The new instance registers the new combination and shows it.
    form.reset();
    useStandIn("work");
    open();
    EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text(), "RECORD (Ctrl + Alt + R)");
    ASSERT_TRUE(pressHotkey('R'));
    EXPECT_TRUE(recording());
}

TEST_F(HotkeyDialog, AKeyThatIsNoLetterOrDigitIsRefusedAndNothingIsStored) {
    const struct {
        const char* keys;
        const char* warning;
    } cases[] = {
        {"F5", "Invalid Hotkey: Ctrl+Alt+F5"},
        {"comma", "Invalid Hotkey: Ctrl+Alt+,"},
        {"BackSpace", "Invalid Hotkey: None"},
    };
    open();
    TFormHotkey* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    std::size_t boxes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        type(dialog, c.keys);
        pressOk(dialog, QMessageBox::Yes);
        // Only the warning: no restart is offered for a key that cannot be used.
        ASSERT_EQ(catcher.seen().size(), boxes + 1);
        const auto& warning = catcher.seen()[boxes];
        EXPECT_EQ(warning.caption, "WARNING");
        EXPECT_EQ(warning.icon, QMessageBox::Warning);
        EXPECT_EQ(warning.text, c.warning);
        ++boxes;
        EXPECT_TRUE(dialog->isVisible());
        // The focus is back in the key field once the warning has gone.
        EXPECT_TRUE(waitFor([&] { return dialog->HotKey1->hasFocus(); }, 10000));
    }
    EXPECT_EQ(stored("HotkeyChar"), "<missing>");
    EXPECT_EQ(started + ended, 0);
}

TEST_F(HotkeyDialog, ANewKeyChosenDuringARecordingRestartsOnceTheRecordingIsSaved) {
    open();
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(recording());
    ASSERT_TRUE(waitForFrames());
    TFormHotkey* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "9");
    pressOk(dialog, QMessageBox::Yes);
    EXPECT_EQ(stored("HotkeyChar"), "9");
    ASSERT_TRUE(waitFor([&] { return ended == 1; }, 30000));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(probeMedia(out / "output.mkv").ok);
    EXPECT_TRUE(catcher.seen().size() == 1u);
}

} // namespace
} // namespace brelo::test
