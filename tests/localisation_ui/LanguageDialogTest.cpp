// The language dialog: its list with flags, the translators, and OK that stores the choice and
// restarts the program only when the language changed.
#include "localisation/Catalogue.h"
#include "localisation/ui/TranslateForm.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/Application.h"
#include "shell/ui/RecorderRoot.h"
#include "ui/UiTestSupport.h"
#include "widgets/Themes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace brelo::test {
namespace {

// Set in the instance that a restart started: the folder it runs from.
constexpr const char* RestartedIn = "BRELO_TEST_RESTARTED_IN";

class LanguageDialog : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
        m_lcAll = qgetenv("LC_ALL");
        qputenv("LC_ALL", "C");
        qunsetenv("LANGUAGE");
    }
    void TearDown() override {
        form.reset();
        qputenv("LC_ALL", m_lcAll);
        Catalogue::global().LoadLanguage("", "/nonexistent", 1033); // later tests expect English
    }
    void copyLanguages(const std::filesystem::path& folder) {
        std::filesystem::copy(binDir() / "Languages", folder / "Languages",
                              std::filesystem::copy_options::recursive);
    }
    void open(const std::filesystem::path& folder, const std::string& settings = {}) {
        if (!settings.empty())
            std::ofstream(folder / "settings.ini", std::ios::binary) << "\xEF\xBB\xBF[Settings]\r\n"
                                                                     << settings << "\r\n";
        TAppForm::Options o = exe.windowOptions(&restarts);
        o.executableFolder = QString::fromStdString(folder.string());
        o.configHome = QString::fromStdString((folder / "config").string());
        form = std::make_unique<TAppForm>(o);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Opens the dialog from the Help menu and runs act on it while it shows; a dialog that act
    // leaves open is closed afterwards.
    void withDialog(const std::function<void(TTranslateForm&)>& act) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<TTranslateForm*>(QApplication::activeModalWidget());
            if (seen || !d || !QTest::qWaitForWindowExposed(d))
                return;
            seen = true;
            act(*d);
            if (d->isVisible())
                d->reject();
        });
        poll.start(20);
        control<QAction>(form, "Language1")->trigger(); // returns when the dialog has closed
        EXPECT_TRUE(seen);
    }
    // The entries (file names) in the list's order; what the list shows is in shown.
    static QStringList entries(const TTranslateForm& d, QStringList* shown = nullptr) {
        QStringList list;
        for (int i = 0; i < d.ComboBox1->count(); ++i) {
            list << d.ComboBox1->itemData(i).toString();
            if (shown)
                *shown << d.ComboBox1->itemText(i);
        }
        return list;
    }
    static void select(TTranslateForm& d, const QString& entry) {
        const int at = d.ComboBox1->findData(entry);
        ASSERT_GE(at, 0) << entry.toStdString();
        d.ComboBox1->setCurrentIndex(at);
    }
    std::string storedLanguage() const {
        return SettingsIni(exe.settingsFile())
            .ReadString(SettingsSection, "LanguageFile", "<missing>");
    }

    ExeFolder exe;
    std::unique_ptr<TAppForm> form;
    ModalCatcher catcher{[this] { return form.get(); }};
    int restarts = 0;
    QByteArray m_lcAll;
};

// The restart starts this very test program again with its arguments, as the recorder's own
// restart starts the recorder: the new instance finds the test's folder in the environment,
// opens the window as it stands after the restart and writes down what it shows.
TEST_F(LanguageDialog, ChoosingGermanRestartsIntoGermanCaptions) {
    const QString restartedIn = qEnvironmentVariable(RestartedIn);
    if (!restartedIn.isEmpty()) {
        const std::filesystem::path folder = restartedIn.toStdString();
        open(folder);
        std::ofstream(folder / "restarted.txt")
            << QCoreApplication::applicationPid() << "\n"
            << QCoreApplication::arguments().mid(1).join(' ').toStdString() << "\n"
            << control<QPushButton>(form, "ButtonRecord")->text().toStdString() << "\n"
            << control<QLabel>(form, "LabelStatus")->text().toStdString() << "\n";
        form.reset();
        std::_Exit(0); // the first instance's test holds the verdict
    }
    copyLanguages(exe.dir.path());
    open(exe.dir.path());
    ASSERT_EQ(control<QPushButton>(form, "ButtonRecord")->text(), "RECORD (Ctrl + Alt + V)");
    catcher.answer = QMessageBox::Yes;
    withDialog([&](TTranslateForm& d) {
        EXPECT_EQ(d.languageAtOpen(), "English");
        select(d, "German");
        d.Button1->click();
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].text, "Restart Application?");
    EXPECT_EQ(storedLanguage(), "German.lang.txt");
    ASSERT_EQ(restarts, 1);

    const QString dataFolder = form->root().context().DataFolder;
    form.reset(); // this instance is gone before the next one starts
    qputenv(RestartedIn, QByteArray::fromStdString(exe.dir.path().string()));
    StartThisProgramAgain(dataFolder);
    qunsetenv(RestartedIn);
    const auto report = exe.dir.path() / "restarted.txt";
    ASSERT_TRUE(waitFor(
        [&] {
            std::ifstream in(report);
            std::string line;
            int lines = 0;
            while (std::getline(in, line))
                ++lines;
            return lines == 4;
        },
        60000));
    std::ifstream in(report);
    std::string pid, arguments, record, status;
    std::getline(in, pid);
    std::getline(in, arguments);
    std::getline(in, record);
    std::getline(in, status);
    EXPECT_NE(pid, std::to_string(QCoreApplication::applicationPid()));
    EXPECT_EQ(arguments, QCoreApplication::arguments().mid(1).join(' ').toStdString());
    EXPECT_EQ(record, "AUFNAHME (Ctrl + Alt + V)");
    EXPECT_EQ(status, "Bereit");
}

TEST_F(LanguageDialog, ListsEveryLanguageWithItsFlagAndTranslators) {
    copyLanguages(exe.dir.path());
    std::ofstream(exe.dir.path() / "Languages" / "Testish.lang.txt", std::ios::binary)
        << "{OK}Okay\r\n{INFO:Translated By} Ann , Bob,Cy Dee \r\n";
    std::ofstream(exe.dir.path() / "Languages" / "Quiet.lang.txt", std::ios::binary)
        << "{OK}Fine\r\n";
    open(exe.dir.path(), "LanguageFile=German.lang.txt");
    catcher.answer = QMessageBox::No;
    withDialog([&](TTranslateForm& d) {
        EXPECT_EQ(d.windowTitle(), "Sprache");
        // Every file of the folder by its name, English among them, in alphabetical order.
        QStringList expected{"English"};
        for (const auto& file : std::filesystem::directory_iterator(exe.dir.path() / "Languages"))
            if (file.path().filename().string().ends_with(".lang.txt"))
                expected << QString::fromStdString(file.path().filename().string())
                                .chopped(int(std::strlen(".lang.txt")));
        expected.sort(Qt::CaseInsensitive);
        QStringList shown;
        EXPECT_EQ(entries(d, &shown), expected);
        // Shown by their own names with the English ones; a file that names none by its name.
        for (const QString& title :
             {QStringLiteral("English"), QStringLiteral("Deutsch (German)"),
              QString::fromUtf8("简体中文 (Chinese Simplified)"),
              QString::fromUtf8("Português do Brasil (Brazilian Portuguese)"),
              QStringLiteral("Testish")})
            EXPECT_TRUE(shown.contains(title)) << title.toStdString();
        EXPECT_FALSE(shown.contains("ChineseSimplified"));
        EXPECT_GE(expected.size(), 13); // the shipped ten, English and the test's two
        EXPECT_EQ(d.languageAtOpen(), "German");
        EXPECT_EQ(d.RichEdit1->toPlainText(), "Brelo Team");
        // A flag where the table has one; a blank of the same size where it hasn't.
        auto opaque = [&](const QString& entry) {
            const QImage picture =
                d.ComboBox1->itemIcon(d.ComboBox1->findData(entry)).pixmap(16, 11).toImage();
            return !picture.isNull() && picture.pixelColor(8, 5).alpha() == 255;
        };
        EXPECT_TRUE(opaque("German"));
        EXPECT_TRUE(opaque("English"));
        EXPECT_TRUE(opaque("ChineseSimplified"));
        EXPECT_FALSE(opaque("Testish"));
        select(d, "Testish");
        EXPECT_EQ(d.RichEdit1->toPlainText(), "Ann\nBob\nCy Dee");
        select(d, "Quiet");
        EXPECT_EQ(d.RichEdit1->toPlainText(), "INFO:Translated By");
        select(d, "English");
        EXPECT_EQ(d.RichEdit1->toPlainText(), "Corvane");
        d.Button1->click(); // answered No: the dialog stays
        EXPECT_TRUE(d.isVisible());
        select(d, "German");
        d.Button1->click(); // the language it opened with: closes without a question
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].text, "Anwendung neu starten?");
    EXPECT_EQ(storedLanguage(), "German.lang.txt");
    EXPECT_EQ(restarts, 0);
}

TEST_F(LanguageDialog, WithoutLanguageFilesOnlyEnglish) {
    open(exe.dir.path(), "LanguageFile=German.lang.txt"); // no Languages folder at all
    EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text(), "RECORD (Ctrl + Alt + V)");
    withDialog([&](TTranslateForm& d) {
        EXPECT_EQ(entries(d), QStringList{"English"});
        EXPECT_EQ(d.RichEdit1->toPlainText(), "Corvane");
        d.Button1->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(catcher.seen().empty());
    EXPECT_EQ(restarts, 0);
}

TEST_F(LanguageDialog, MissingStoredFileOpensOnEnglishAndEscapeStoresNothing) {
    copyLanguages(exe.dir.path());
    open(exe.dir.path(), "LanguageFile=Klingon.lang.txt");
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Ready");
    withDialog([&](TTranslateForm& d) {
        EXPECT_EQ(d.languageAtOpen(), "English");
        select(d, "French");
        QTest::keyClick(d.ComboBox1, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(catcher.seen().empty());
    EXPECT_EQ(storedLanguage(), "Klingon.lang.txt");
    EXPECT_EQ(restarts, 0);
}

// The toolkit's own texts speak the chosen language too: a text field's menu, opened as a
// right-click opens it, offers "Kopieren" in German, and "Copy" again once the German window has
// gone and an English one opens.
TEST_F(LanguageDialog, ATextFieldsOwnMenuSpeaksTheChosenLanguage) {
    copyLanguages(exe.dir.path());
    const struct {
        const char* settings;
        const char* copy;
    } cases[] = {{"LanguageFile=German.lang.txt", "Kopieren"}, {"LanguageFile=", "Copy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        form.reset();
        open(exe.dir.path(), c.settings);
        auto* field = control<QLineEdit>(form, "Edit1");
        const QPoint at = field->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &click);
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                        menu = m;
                return menu != nullptr;
            },
            10000));
        QStringList captions;
        for (const QAction* a : menu->actions())
            captions << a->text().section('\t', 0, 0).remove('&');
        EXPECT_TRUE(captions.contains(c.copy)) << captions.join(", ").toStdString();
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !QApplication::activePopupWidget(); }, 10000));
    }
}

TEST_F(LanguageDialog, ScreenshotsInBothLooks) {
    copyLanguages(exe.dir.path());
    open(exe.dir.path());
    const auto dir = std::filesystem::path(BRELO_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    for (const QString& look : {LightStyleName, DarkStyleName}) {
        ApplyStyle(look);
        withDialog([&](TTranslateForm& d) {
            const std::string name = look == DarkStyleName ? "dark" : "light";
            expectDrawnInLook(&d, look == DarkStyleName, "language-dialog-" + name);
            EXPECT_TRUE(d.grab().save(
                QString::fromStdString((dir / ("language-dialog-" + name + ".png")).string())));
            d.ComboBox1->showPopup();
            QWidget* list = d.ComboBox1->view()->window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
            expectDrawnInLook(list, look == DarkStyleName, "language-list-" + name);
            EXPECT_TRUE(list->grab().save(
                QString::fromStdString((dir / ("language-list-" + name + ".png")).string())));
            d.ComboBox1->hidePopup();
        });
    }
    ApplyStyle(LightStyleName);
}

} // namespace
} // namespace brelo::test
