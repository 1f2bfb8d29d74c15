// The About box: who made the program and which version it is, and the licence of every component
// that goes with it, read from the keyboard, in every language.
#include "shell/ui/AboutForm.h"
#include "support/CaptionFit.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace brelo::test {
namespace {

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    }
    // TearDown runs after every test, passed or failed, so a language or right-to-left direction
    // set by one test never carries into the next.
    void TearDown() override {
        Catalogue::global().LoadLanguage("", "/nonexistent", 1033); // later tests expect English
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    // open builds a fresh form each call; assigning to the unique_ptr destroys any form already
    // open. A failed ASSERT here returns only from open, not from the calling test, so callers
    // carry on with a form that may not be exposed.
    void open() {
        form = std::make_unique<TAboutForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    std::unique_ptr<TAboutForm> form;
};

TEST_F(AboutBox, NamesTheProgramItsVersionAndCopyright) {
    open();
    EXPECT_EQ(form->windowTitle(), "About");
    EXPECT_EQ(form->ProductLabel->text(), "Brelo Screen Recorder");
    EXPECT_EQ(form->VersionLabel->text(), "Version 5.2.0.0");
    EXPECT_EQ(form->CopyrightLabel->text(), "© 2026 CORVANE");
    // Picks the last QLabel that holds a pixmap; text-only labels leave the current choice
    // unchanged, so icon stays null only when no label has a picture.
    const QLabel* icon = nullptr;
    for (const QLabel* l : form->findChildren<QLabel*>())
        icon = l->pixmap().isNull() ? icon : l;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().toImage().pixelColor(32, 56).alpha(), 255); // the drawing's tile
}

TEST_F(AboutBox, EveryComponentShowsItsWholeLicenceFromTheKeyboard) {
    // Each row pairs the start of a list item's caption with lines its licence text must contain;
    // rows are in the order the list shows them.
    const struct {
        const char* component;
        std::vector<const char*> holds; // lines of the licence texts it must show
    } rows[] = {
        {"Qt 6.",
         {"GNU LESSER GENERAL PUBLIC LICENSE", "Version 3, 29 June 2007",
          "GNU GENERAL PUBLIC LICENSE", "END OF TERMS AND CONDITIONS"}},
        {"FFmpeg", {"Version 2, June 1991", "Version 2.1, February 1999"}},
        {"PCRE2 10.", {"University of Cambridge", "Redistributions in binary form"}},
    };
    open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The list must hold exactly one item per table row, so an added or missing component fails
    // here before any key is pressed.
    ASSERT_EQ(form->Components->count(), static_cast<int>(std::size(rows)));
    // Focus has to start on the list for the Down presses below to reach it.
    EXPECT_TRUE(form->Components->hasFocus());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].component);
        // The first item is current as soon as the form opens; each later row is reached with one
        // Down press, so table order must match list order.
        if (i > 0)
            QTest::keyClick(form->Components, Qt::Key_Down);
        EXPECT_TRUE(form->Components->currentItem()->text().startsWith(rows[i].component));
        // The licence text is read straight after the key press, so the text pane must follow the
        // current item without waiting on the event loop.
        const QString text = form->LicenceText->toPlainText();
        for (const char* line : rows[i].holds)
            EXPECT_TRUE(text.contains(line)) << line;
    }

    // Tab goes on to the text (which pages with the keyboard) and to Close; Return closes.
    QTest::keyClick(form->Components, Qt::Key_Tab);
    ASSERT_TRUE(form->LicenceText->hasFocus());
    // The scroll position is noted first; PageDown must move it further, which needs more licence
    // text than fits in the pane.
    const int top = form->LicenceText->verticalScrollBar()->value();
    QTest::keyClick(form->LicenceText, Qt::Key_PageDown);
    EXPECT_GT(form->LicenceText->verticalScrollBar()->value(), top);
    QTest::keyClick(form->LicenceText, Qt::Key_Tab);
    ASSERT_TRUE(form->ButtonClose->hasFocus());
    QTest::keyClick(form->ButtonClose, Qt::Key_Return);
    // Return on the focused Close button hides the form; the fixture still owns it and destroys it
    // later.
    EXPECT_TRUE(form->isHidden());
}

TEST_F(AboutBox, EveryCaptionFitsInEveryLanguage) {
    const std::vector<std::string> languages = shippedLanguages();
    // The count is fixed, so a language added or dropped fails here.
    ASSERT_EQ(languages.size(), 33u);
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        useLanguage(language);
        open();
        // Every listed language must translate the Close caption, so the English word showing
        // means the catalogue was not loaded.
        EXPECT_NE(form->ButtonClose->text(), "Close");
        EXPECT_EQ(form->layoutDirection(), QApplication::layoutDirection());
        // cutCaptions lists the captions that do not fit; an empty list means every caption fits.
        EXPECT_EQ(cutCaptions(*form), std::vector<std::string>{});
        // Destroyed before the next language so each language builds its form from scratch.
        form.reset();
    }
}

} // namespace
} // namespace brelo::test
