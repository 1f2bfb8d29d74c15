// The window's language, its help link and Reset to Defaults.
#include "desktop/ui/HotkeyBinding.h"
#include "desktop/ui/TrayWindowState.h"
#include "localisation/Catalogue.h"
#include "localisation/QtTranslate.h"
#include "recording/ui/LastRecording.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"
#include "support/CaptionFit.h"
#include "support/MenuKeyCheck.h"
#include "ui/UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <fstream>

namespace brelo::test {
namespace {

class ShellWindow : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
        m_lcAll = qgetenv("LC_ALL");
        m_language = qgetenv("LANGUAGE");
        std::filesystem::copy(binDir() / "Languages", exe.dir.path() / "Languages",
                              std::filesystem::copy_options::recursive);
    }
    void TearDown() override {
        qputenv("LC_ALL", m_lcAll);
        qputenv("LANGUAGE", m_language);
        // Later tests expect English, laid out left to right.
        Catalogue::global().LoadLanguage("", "/nonexistent", 1033);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
    void open(const char* locale, const std::string& settings = {}) {
        qputenv("LC_ALL", locale);
        qunsetenv("LANGUAGE");
        if (!settings.empty())
            std::ofstream(exe.settingsFile(), std::ios::binary) << "\xEF\xBB\xBF[Settings]\r\n"
                                                                << settings << "\r\n";
        TAppForm::Options o;
        o.executableFolder = QString::fromStdString(exe.dir.path().string());
        o.configHome = QString::fromStdString((exe.dir.path() / "config").string());
        o.startProbe = false;
        o.startNewInstance = [this] { ++started; };
        o.endThisInstance = [this] { ++ended; };
        form = std::make_unique<TAppForm>(o);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // A picture for the eye, saved beside the test output.
    void screenshot(const char* name) {
        const auto dir = std::filesystem::path(BRELO_BIN_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(dir);
        form->grab().save(QString::fromStdString((dir / name).string()));
    }

    ExeFolder exe;
    std::unique_ptr<TAppForm> form;
    ModalCatcher catcher{[this] { return form.get(); }};
    int started = 0;
    int ended = 0;
    QByteArray m_lcAll;
    QByteArray m_language;
};

TEST_F(ShellWindow, GermanLocaleWithoutStoredLanguageShowsGermanCaptions) {
    open("de_DE.UTF-8");
    EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text().toStdString(),
              "AUFNAHME (Ctrl + Alt + V)");
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text().toStdString(), "Bereit");
    EXPECT_EQ(control<QRadioButton>(form, "RadioButtonAll")->text().toStdString(),
              Translate("All Monitors"));
    EXPECT_NE(control<QRadioButton>(form, "RadioButtonAll")->text().toStdString(), "All Monitors");
    EXPECT_EQ(form->windowTitle(), "CORVANE - Brelo Screen Recorder"); // never translated
    EXPECT_EQ(hardwareItems(form)[0]->text().remove('&'), "AMD GPU (h264)");
    screenshot("main-window-de.png");
}

TEST_F(ShellWindow, StoredLanguageFileThatIsMissingGivesEnglish) {
    open("de_DE.UTF-8", "LanguageFile=Klingon.lang.txt\r\n");
    EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text(), "RECORD (Ctrl + Alt + V)");
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Ready");
    screenshot("main-window-en.png");
}

// Languages read from the right mirror the window: what comes first in reading order (the
// output box before its Browse button, the video group before the audio group) sits further
// right. A later start in another language lays it out left to right again.
TEST_F(ShellWindow, LanguagesWrittenFromTheRightMirrorTheWindow) {
    const struct {
        const char* languageFile;
        bool rightToLeft;
        const char* screenshot;
    } cases[] = {
        {"Arabic.lang.txt", true, "main-window-ar.png"},
        {"Hebrew.lang.txt", true, nullptr},
        {"Persian.lang.txt", true, nullptr},
        {"German.lang.txt", false, nullptr},
        {"English.lang.txt", false, nullptr},
    };
    const auto left = [this](const QWidget* w) { return w->mapTo(form.get(), QPoint()).x(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languageFile);
        form.reset();
        // A combination no other test holds: the progress has its room in the status bar.
        open("C", std::string("LanguageFile=") + c.languageFile + "\r\nHotkeyChar=Y");
        ASSERT_TRUE(form);
        EXPECT_EQ(form->layoutDirection(), c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // The progress, digits read from the left, is drawn beside the status word it follows:
        // at the start of its room, which is its right end from the right.
        form->showProgress(QString::fromUtf8("0:03 · 19 KB"));
        auto* progress = control<QLabel>(form, "LabelProgress");
        ASSERT_TRUE(progress->isVisible());
        const QImage drawn = progress->grab().toImage();
        int first = drawn.width(), last = -1;
        for (int x = 0; x < drawn.width(); ++x)
            for (int y = 0; y < drawn.height(); ++y)
                if (qGray(drawn.pixel(x, y)) < 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_GE(last, 0) << "no text drawn";
        if (c.rightToLeft)
            EXPECT_GT(last, drawn.width() - 30) << last << " of " << drawn.width();
        else
            EXPECT_LT(first, 30) << first << " of " << drawn.width();
        EXPECT_EQ(left(control<QLineEdit>(form, "Edit1")) >
                      left(control<QPushButton>(form, "ButtonBrowse")),
                  c.rightToLeft);
        EXPECT_EQ(left(control<QRadioButton>(form, "RadioButtonCurrent")) >
                      left(control<QCheckBox>(form, "CheckBoxSystemAudio")),
                  c.rightToLeft);
        if (c.screenshot)
            screenshot(c.screenshot);
    }
}

// Every menu opens from the keyboard in scripts of either direction and in those without letters
// to type: Alt and the title's key open it, F10 the first one, and no key is shared in a menu.
TEST_F(ShellWindow, AltAndEachTitlesKeyOpenItsMenuInEveryScript) {
    const char* const languages[] = {
        "English.lang.txt", "German.lang.txt", "Russian.lang.txt",           "Arabic.lang.txt",
        "Hebrew.lang.txt",  "Hindi.lang.txt",  "ChineseSimplified.lang.txt", "Japanese.lang.txt"};
    auto shown = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    auto closeMenus = [&] {
        while (QMenu* menu = shown())
            QTest::keyClick(menu, Qt::Key_Escape);
        if (QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        form.reset();
        open("C", std::string("LanguageFile=") + language);
        ASSERT_TRUE(form);
        QMenuBar* bar = form->menuBar();
        EXPECT_EQ(accessKeyProblems(bar->actions()), "");
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        for (QAction* title : bar->actions()) {
            SCOPED_TRACE(title->text().toStdString());
            const QKeyCombination key = QKeySequence::mnemonic(title->text())[0];
            ASSERT_EQ(key.keyboardModifiers(), Qt::AltModifier);
            // The key's own character: in most of these scripts it is no letter of ASCII.
            const QString character = QString(QChar(key.key())).toLower();
            QTest::sendKeyEvent(QTest::Press, form.get(), key.key(), character, Qt::AltModifier);
            QTest::sendKeyEvent(QTest::Release, form.get(), key.key(), character, Qt::AltModifier);
            EXPECT_TRUE(waitFor([&] { return shown() == title->menu(); }, 5000));
            closeMenus();
            ASSERT_TRUE(waitFor([&] { return shown() == nullptr; }, 5000));
        }
        QTest::keyClick(form.get(), Qt::Key_F10);
        EXPECT_TRUE(waitFor([&] { return shown() == bar->actions().front()->menu(); }, 5000));
        closeMenus();
        ASSERT_TRUE(waitFor([&] { return shown() == nullptr; }, 5000));
    }
}

// Every item of every menu has a key of its own in every language: those the features add, the
// recent recordings filled in as the File menu opens (names with an "&" or without a letter to
// type among them) and the tray icon's menu.
TEST_F(ShellWindow, EveryItemOfEveryMenuHasAKeyOfItsOwnInEveryLanguage) {
    std::string recent;
    int n = 0;
    for (const char* name : {"output (1).mkv", "output (2).mkv", "Tom & Jerry.mkv",
                             "\xE5\xBD\x95\xE9\x9F\xB3.mkv", "Recording 2026-12-13 16-40-05.mp4"}) {
        const std::filesystem::path file = exe.dir.path() / std::filesystem::u8path(name);
        std::ofstream(file) << "x";
        recent += "RecentRecording" + std::to_string(++n) + "=" + file.string() + "\r\n";
    }
    const std::vector<std::string> languages = shippedLanguages();
    ASSERT_EQ(languages.size(), 33u);
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        form.reset();
        open("C", "LanguageFile=" + language + "\r\n" + recent);
        ASSERT_TRUE(form);
        // The recent recordings are looked at as the menu opens.
        auto* file = form->findChild<QMenu*>("File1");
        file->popup(form->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        file->close();
        ASSERT_EQ(form->findChild<QMenu*>("RecentRecordings1")->actions().size(), 5);
        EXPECT_EQ(accessKeyProblems(form->menuBar()->actions()), "");
        for (const char* name : {"FrameRate1", "Quality1", "TimeLimit1", "Countdown1"})
            EXPECT_FALSE(form->findChild<QMenu*>(name)->actions().isEmpty()) << name;
        QMenu tray;
        for (const auto& item : form->root().tray().menuItems())
            tray.addAction(QString::fromStdString(item.caption));
        EXPECT_EQ(accessKeyProblems(tray.actions()), "");
    }
}

// No caption of the main window is cut in any language ("Системный зву"), and a long device name
// neither widens the window nor cuts its neighbours: it is shortened, and whole in its tooltip.
TEST_F(ShellWindow, CaptionsFitInEveryLanguageAndLongDeviceNamesAreShortened) {
    const QString device = "Family 17h/19h HD Audio Controller Headset Microphone + Digital "
                           "Stereo (IEC958) Analog Input Mono Fallback";
    for (const std::string& language : shippedLanguages()) {
        SCOPED_TRACE(language);
        form.reset();
        // A combination no other test holds: the note that another program holds it is not
        // what this looks at.
        open("C", "LanguageFile=" + language + "\r\nHotkeyChar=J");
        ASSERT_TRUE(form);
        ASSERT_NE(form->root().hotkey().status(), platform::HotkeyStatus::InUse);
        EXPECT_EQ(cutCaptions(*form), std::vector<std::string>{});
        // The Pause button says Resume while paused, in the same room.
        auto* pause = control<QPushButton>(form, "ButtonPause");
        const QString pauseCaption = pause->text();
        pause->setText(TranslateQ("Resume"));
        EXPECT_EQ(cutCaptions(*form), std::vector<std::string>{});
        pause->setText(pauseCaption);
        // Date-and-time file names begin with this language's word, and stay names that every
        // file system takes.
        const QString name = LastRecording::dateTimeName(QDateTime({2026, 12, 13}, {16, 40, 5}));
        EXPECT_FALSE(name.startsWith("Recording ")) << name.toStdString();
        EXPECT_TRUE(name.contains("2026-12-13 16-40-05")) << name.toStdString();
        EXPECT_FALSE(name.contains(QRegularExpression(R"([<>:"/\\|?*]|^\.|\.$)")))
            << name.toStdString();
        auto* microphones = control<QComboBox>(form, "ComboBox2");
        const QSize hint = microphones->sizeHint();
        microphones->addItem(device);
        microphones->setCurrentIndex(microphones->count() - 1);
        EXPECT_EQ(microphones->sizeHint(), hint);
        EXPECT_EQ(cutCaptions(*form), std::vector<std::string>{});
        EXPECT_EQ(microphones->toolTip(), device);
        EXPECT_LE(microphones->geometry().right(),
                  control<QCheckBox>(form, "CheckBoxSystemAudio")->parentWidget()->width());
    }
}

// The chosen region shows beside "Region", and on screen while the pointer is over that choice:
// as a band just outside it, so that the band itself is not recorded.
TEST_F(ShellWindow, TheChosenRegionShowsBesideRegionAndOnScreenWhileThePointerIsOverIt) {
    open("C");
    auto* summary = control<QLabel>(form, "LabelRegion");
    EXPECT_EQ(summary->text(), "");
    const QRect region(100, 80, 320, 240);
    form->root().setConfirmedRegion({region.x(), region.y(), region.width(), region.height()});
    EXPECT_EQ(summary->text(), QString::fromUtf8("320×240 (100, 80)"));
    EXPECT_EQ(cutCaptions(*form), std::vector<std::string>{});
    auto outline = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "RegionOutline" && w->isVisible())
                return w;
        return nullptr;
    };
    EXPECT_EQ(outline(), nullptr);
    QTest::mouseMove(control<QRadioButton>(form, "RadioButtonCustom"));
    ASSERT_TRUE(waitFor([&] { return outline() != nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(outline()));
    const QRect band = outline()->geometry();
    EXPECT_TRUE(band.contains(region) && band != region);
    EXPECT_FALSE(outline()->mask().contains(region.center() - band.topLeft()));
    // On screen: the band's left edge, halfway down, is drawn.
    QColor edge;
    EXPECT_TRUE(waitFor(
        [&] {
            edge = form->screen()
                       ->grabWindow(0, band.x() + 1, band.y() + band.height() / 2, 1, 1)
                       .toImage()
                       .pixelColor(0, 0);
            return edge.red() > 150 && edge.green() < 100;
        },
        5000))
        << edge.name().toStdString();
    QTest::mouseMove(control<QLabel>(form, "LabelStatus"));
    EXPECT_TRUE(waitFor([&] { return outline() == nullptr; }, 5000));
}

TEST_F(ShellWindow, OnlineHelpAndWebLinkOpenTheMakersPages) {
    open("C");
    UrlCatcher urls;
    QDesktopServices::setUrlHandler("https", &urls, "open");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F1);
    QTest::mouseClick(control<QLabel>(form, "Label3"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(urls.urls.size(), 2);
    EXPECT_TRUE(urls.urls[0].toString().endsWith("/help/brelo-screen-recorder/"));
    EXPECT_EQ(urls.urls[0].scheme(), "https");
    EXPECT_TRUE(urls.urls[1].toString().endsWith("/"));
    EXPECT_EQ(urls.urls[1].path(), "/");
}

TEST_F(ShellWindow, ResetToDefaultsAnsweredNoChangesNothing) {
    open("C", "OutputFormat=MOV\r\n");
    catcher.answer = QMessageBox::No;
    control<QAction>(form, "ResettoDefaults1")->trigger();
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].caption, "Confirmation");
    // What it does comes before the question.
    EXPECT_EQ(catcher.seen()[0].text,
              "Reset to Defaults forgets every setting: output folder and format, audio, hotkey, "
              "mouse pointer, window options, encoding, theme and language. Your recordings are "
              "kept.\n\nRestart Application?");
    EXPECT_TRUE(std::filesystem::exists(exe.settingsFile()));
    EXPECT_EQ(started + ended, 0);
}

TEST_F(ShellWindow, ResetToDefaultsAnsweredYesDeletesOnlyTheSettingsAndRestarts) {
    open("C", "OutputFormat=MOV\r\n");
    std::ofstream(exe.dir.path() / "video.mp4") << "a piece of an earlier recording";
    catcher.answer = QMessageBox::Yes;
    control<QAction>(form, "ResettoDefaults1")->trigger();
    EXPECT_FALSE(std::filesystem::exists(exe.settingsFile()));
    EXPECT_TRUE(std::filesystem::exists(exe.dir.path() / "video.mp4"));
    EXPECT_TRUE(std::filesystem::exists(exe.dir.path() / "Languages"));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
    // Ending skips the close test: the window may close with nothing asked.
    EXPECT_TRUE(form->close());
}

// Refresh Device List says what it found once the listing has ended.
TEST_F(ShellWindow, RefreshDeviceListSaysHowManyMicrophonesItFound) {
    open("C");
    auto* microphones = control<QComboBox>(form, "ComboBox2");
    control<QAction>(form, "RefreshDevices1")->trigger();
    ASSERT_TRUE(
        waitFor([&] { return !control<QLabel>(form, "LabelProgress")->text().isEmpty(); }, 15000));
    EXPECT_GE(microphones->count(), 2); // the harness's microphone
    EXPECT_EQ(control<QLabel>(form, "LabelProgress")->text(),
              QString("Microphones found: %1").arg(microphones->count() - 1));
}

TEST_F(ShellWindow, OutputFolderAndFormatAreStoredOnlyWhenTheUserChangesThem) {
    open("C");
    TempDir out;
    auto stored = [&](const char* key) {
        return SettingsIni(exe.settingsFile()).ReadString(SettingsSection, key, "<missing>");
    };
    const std::string folder = out.path().string();
    form->root().AddMyFolder("   ");
    EXPECT_NE(control<QLineEdit>(form, "Edit1")->text().toStdString(), "   ");
    form->root().AddMyFolder(QString::fromStdString(folder + "/"));
    EXPECT_EQ(control<QLineEdit>(form, "Edit1")->text().toStdString(), folder);
    EXPECT_EQ(control<QLineEdit>(form, "Edit1")->toolTip().toStdString(), folder);
    EXPECT_EQ(stored("OutputFolder"), folder);
    control<QLineEdit>(form, "Edit1")->setFocus();
    control<QLineEdit>(form, "Edit1")->end(false);
    QTest::keyClicks(control<QLineEdit>(form, "Edit1"), "/new");
    EXPECT_EQ(stored("OutputFolder"), folder + "/new"); // every keystroke is stored

    control<QComboBox>(form, "ComboBox1")->setCurrentIndex(3); // the program's own selection
    EXPECT_EQ(stored("OutputFormat"), "<missing>");
    control<QComboBox>(form, "ComboBox1")->setFocus();
    QTest::keyClick(control<QComboBox>(form, "ComboBox1"), Qt::Key_Down); // the user's pick
    EXPECT_EQ(control<QComboBox>(form, "ComboBox1")->currentText(), "AVI");
    EXPECT_EQ(stored("OutputFormat"), "AVI");
}

// Frame rate, quality, time limit and file names: today's 30, Balanced, no limit and "output"
// until the user picks, then stored in keys of their own and ticked again at the next start.
TEST_F(ShellWindow, RecordingOptionsAreStoredAndRestored) {
    open("C");
    auto stored = [&](const char* key) {
        return SettingsIni(exe.settingsFile()).ReadString(SettingsSection, key, "<missing>");
    };
    auto item = [&](const char* name) {
        QAction* action = form->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    };
    EXPECT_TRUE(item("FrameRate30")->isChecked());
    EXPECT_TRUE(item("QualityBalanced")->isChecked());
    EXPECT_EQ(form->root().engine().hostRequest().frameRate, 30);
    EXPECT_EQ(form->root().engine().hostRequest().quality, VideoQuality::Balanced);
    EXPECT_EQ(stored("FrameRate"), "<missing>");
    EXPECT_EQ(stored("VideoQuality"), "<missing>");
    for (const char* name : {"FrameRate15", "FrameRate24", "FrameRate60", "QualitySmaller",
                             "QualityBest", "TimeLimit60", "OpenLastRecording1"})
        EXPECT_FALSE(item(name)->text().isEmpty()) << name;

    EXPECT_TRUE(item("TimeLimit0")->isChecked());
    EXPECT_EQ(form->root().engine().hostRequest().timeLimitSeconds, 0);
    EXPECT_FALSE(item("DateTimeFileNames1")->isChecked());
    EXPECT_EQ(form->root().engine().hostRequest().fileName, "output");

    item("FrameRate60")->trigger();
    item("QualitySmaller")->trigger();
    item("TimeLimit15")->trigger();
    item("DateTimeFileNames1")->trigger();
    EXPECT_EQ(stored("TimeLimitMinutes"), "15");
    EXPECT_EQ(stored("DateTimeFileNames"), "ON");
    EXPECT_EQ(stored("FrameRate"), "60");
    EXPECT_EQ(stored("VideoQuality"), "smaller");
    EXPECT_FALSE(item("FrameRate30")->isChecked());
    form.reset();

    open("C");
    EXPECT_TRUE(item("FrameRate60")->isChecked());
    EXPECT_TRUE(item("QualitySmaller")->isChecked());
    EXPECT_EQ(form->root().engine().hostRequest().frameRate, 60);
    EXPECT_EQ(form->root().engine().hostRequest().quality, VideoQuality::SmallerFile);
    EXPECT_TRUE(item("TimeLimit15")->isChecked());
    EXPECT_EQ(form->root().engine().hostRequest().timeLimitSeconds, 15 * 60);
    EXPECT_TRUE(form->root().engine().hostRequest().fileName.startsWith("Recording 20"));
}

// The meter beside the microphone list moves with the harness's sine microphone before any
// recording, and is empty again with "No Microphone".
TEST_F(ShellWindow, MicrophoneMeterFollowsTheChosenMicrophone) {
    if (!havePulse())
        GTEST_SKIP() << "needs the private sound server (tools/with-harness.sh)";
    open("C");
    auto* list = control<QComboBox>(form, "ComboBox2");
    auto* meter = control<QProgressBar>(form, "MicrophoneLevel");
    EXPECT_EQ(meter->accessibleName(), "Microphone level");
    EXPECT_EQ(meter->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(meter->value(), 0);
    ASSERT_TRUE(waitFor([&] { return list->findData("brelo_mic") > 0; }, 20000));
    list->setCurrentIndex(list->findData("brelo_mic"));
    EXPECT_TRUE(waitFor([&] { return meter->value() > 0; }, 10000));
    list->setCurrentIndex(0);
    EXPECT_EQ(meter->value(), 0);
}

} // namespace
} // namespace brelo::test
