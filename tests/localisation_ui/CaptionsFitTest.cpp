// Every window's captions fit their controls in every shipped language, left to right and right
// to left: a caption its control cuts reads wrong, or not at all.
#include "capture_area/ui/WhichRegionForm.h"
#include "capture_area/ui/WindowForm.h"
#include "desktop/ui/FormHotkey.h"
#include "feedback/ui/FeedbackForm.h"
#include "localisation/ui/TranslateForm.h"
#include "shell/ui/AboutForm.h"
#include "store/SettingsIni.h"
#include "support/CaptionFit.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace brelo::test {
namespace {

// Every dialog is built fresh in every language. The trace names both the language and the dialog
// when something fails.
TEST(CaptionsFit, EveryDialogInEveryLanguage) {
    BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    TempDir dir;
    SettingsIni settings(dir / "settings.ini");
    CaptureRegion region{0, 0, 640, 480};
    const std::vector<MonitorInfo> monitors{{{0, 0, 1280, 720}, 96}};
    // The table holds factories rather than built dialogs, because each dialog must be made after
    // its language is set. The region dialog's factory borrows settings, region and monitors by
    // reference, so they must live until the loops end.
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"region",
         [&] { return std::make_unique<TFormWhichRegion>(settings, region, nullptr, monitors); }},
        {"window picker", [] { return std::make_unique<TWindowForm>(); }},
        {"hotkey", [] { return std::make_unique<TFormHotkey>('V', 'P', [](QChar, QChar) {}); }},
        {"language",
         [] {
             return std::make_unique<TTranslateForm>(Catalogue::global(), QStringList{},
                                                     [](const QString&) {});
         }},
        {"feedback",
         [] {
             return std::make_unique<TFeedbackForm>(
                 TFeedbackForm::Application{"Brelo Screen Recorder", "Brelo", "5.2"},
                 QUrl("https://127.0.0.1:1/"));
         }},
        {"about", [] { return std::make_unique<TAboutForm>(); }},
    };
    const std::vector<std::string> languages = shippedLanguages();
    // Pins the shipped set: adding or dropping a language fails here until this count is changed
    // along with it.
    ASSERT_EQ(languages.size(), 33u);
    for (const std::string& language : languages) {
        useLanguage(language);
        for (const auto& [name, make] : dialogs) {
            SCOPED_TRACE(language + ", " + name);
            // The unique_ptr destroys each dialog at the end of its pass, before the next one is
            // made.
            const std::unique_ptr<QWidget> dialog = make();
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            // The dialog must follow the application's layout direction, so right-to-left
            // languages are laid out mirrored.
            EXPECT_EQ(dialog->layoutDirection(), QApplication::layoutDirection());
            // Comparing with an empty list prints the cut captions themselves in the failure.
            EXPECT_EQ(cutCaptions(*dialog), std::vector<std::string>{});
        }
    }
    // The catalogue and the layout direction are global and outlive this test, so both are set
    // back to English left to right.
    Catalogue::global().LoadLanguage("", "/nonexistent", 1033); // later tests expect English
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace
} // namespace brelo::test
