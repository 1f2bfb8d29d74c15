// The feedback form against web servers of the test's own on this machine: HTTPS with a
// certificate made for the test run, one that is not trusted, plain HTTP, and servers that
// never answer.
#include "feedback/ui/FeedbackForm.h"
#include "TestHttpsServer.h"
#include "feedback/FeedbackSender.h"
#include "localisation/Catalogue.h"
#include "recording/ProcessRunner.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"
#include "ui/UiTestSupport.h"
#include "widgets/Themes.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>

namespace brelo::test {
namespace {

// Made once per test program: one certificate the program trusts, one it doesn't.
struct Certificates {
    // Declared before the certificates, so each directory exists when its certificate is made and
    // is destroyed after it.
    TempDir trustedDir, untrustedDir;
    TestCertificate trusted = TestCertificate::make(trustedDir.path());
    TestCertificate untrusted = TestCertificate::make(untrustedDir.path());
    // Only one is trusted; the other lets a server present a certificate the sender must refuse.
    Certificates() { trusted.trust(); }
};
// A function-local static builds both certificates on first use, after SetUp's display check, so a
// skipped test makes none and all tests share one pair.
const Certificates& certificates() {
    static Certificates c;
    return c;
}

// Name, title and version handed to every form; the title and "5.2" reappear URL-encoded in each
// expected body.
const TFeedbackForm::Application Recorder{"Brelo Screen Recorder",
                                          "CORVANE - Brelo Screen Recorder", "5.2"};

// Owns the form under test and records each sendingEnded result in order, so a test can tell how
// many exchanges finished and which delivered.
class Feedback : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
        ASSERT_TRUE(certificates().trusted.valid() && certificates().untrusted.valid())
            << "openssl made no test certificate";
        QIcon::setFallbackThemeName("Adwaita"); // as the main window has it
    }
    void TearDown() override {
        form.reset();
        Catalogue::global().LoadLanguage("", "/nonexistent", 1033); // later tests expect English
    }
    // Each call builds a new form, so its signal must be connected again; the previous form and
    // its connection go with the old pointer.
    void open(const QUrl& address) {
        form = std::make_unique<TFeedbackForm>(Recorder, address);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        connect();
    }
    void connect() {
        QObject::connect(form.get(), &TFeedbackForm::sendingEnded,
                         [this](bool delivered) { ended.push_back(delivered); });
    }
    // Marks are set by real clicks, which toggle, so this suits a freshly opened form; a second
    // fill with like set would clear the like mark.
    void fill(bool like, bool dislike, const QString& text, const QString& address = {}) {
        if (like)
            QTest::mouseClick(form->Panel4, Qt::LeftButton);
        if (dislike)
            QTest::mouseClick(form->Panel5, Qt::LeftButton);
        form->Memo1->setPlainText(text);
        form->Edit1->setText(address);
    }
    // Send, and wait for the message that ends the exchange.
    bool sendAndWait(int timeoutMs = 20000) {
        // Counting from the size before the click keeps an earlier result from ending the wait.
        const std::size_t before = ended.size();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        return waitFor([&] { return ended.size() > before; }, timeoutMs);
    }

    std::unique_ptr<TFeedbackForm> form;
    ModalCatcher catcher;
    std::vector<bool> ended;
};

// One row per exact request body; german loads the German catalogue so the like caption is shown
// translated.
struct BodyCase {
    const char* name;
    bool german;
    bool like, dislike;
    const char* text;
    const char* address;
    const char* body;
};

// Lets gtest print the case name instead of a byte dump of the struct.
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

class FeedbackBody : public Feedback, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(FeedbackBody, ThePostCarriesExactlyTheseFields) {
    const BodyCase& c = GetParam();
    if (c.german)
        Catalogue::global().LoadLanguage("German.lang.txt", binDir(), 0);
    TestWebServer server(TestWebServer::Behaviour::Answer, &certificates().trusted);
    ASSERT_TRUE(server.listening());
    open(server.url());
    fill(c.like, c.dislike, QString::fromUtf8(c.text), QString::fromUtf8(c.address));
    ASSERT_TRUE(sendAndWait());
    ASSERT_EQ(server.requests.size(), 1u);
    const TestWebServer::Request& r = server.requests[0];
    EXPECT_EQ(r.body.toStdString(), c.body);
    EXPECT_TRUE(r.head.startsWith("POST /php/feedback.php HTTP/1.1"));
    EXPECT_TRUE(r.head.contains("\r\nConnection: close")) << r.head.toStdString();
    EXPECT_TRUE(r.head.contains("\r\nContent-Type: application/x-www-form-urlencoded"));
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(ended, std::vector<bool>{true});
    EXPECT_FALSE(form->isVisible()); // closed on success
}

// The name field becomes the test name. The dislike row shows text and address trimmed with + & @
// encoded, and the last shows an inner line feed kept as %0A, while the mark separator is %0D.
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedbackBody,
    ::testing::Values(
        BodyCase{"LikeGreat", false, true, false, "Great", "",
                 "cmd=feedback&appname=CORVANE%20-%20Brelo%20Screen%20Recorder&version=5.2"
                 "&feedback=I%20like%20it%21%0DGreat"},
        BodyCase{"TranslatedLikeCaption", true, true, false, "Great", "",
                 "cmd=feedback&appname=CORVANE%20-%20Brelo%20Screen%20Recorder&version=5.2"
                 "&feedback=I%20like%20it%21%20%28Gef%C3%A4llt%20mir%21%29%0DGreat"},
        BodyCase{"DislikeTrimmedTextAndAddress", false, false, true,
                 "\n  Too slow + loud & long \r\n\t", "  ann.b+c@example-mail.co.uk \n",
                 "cmd=feedback&appname=CORVANE%20-%20Brelo%20Screen%20Recorder&version=5.2"
                 "&feedback=I%20dislike%20it%21%0DToo%20slow%20%2B%20loud%20%26%20long"
                 "&email=ann.b%2Bc%40example-mail.co.uk"},
        BodyCase{"NoMarkTwoLines", false, false, false, "Line one\nLine two", "",
                 "cmd=feedback&appname=CORVANE%20-%20Brelo%20Screen%20Recorder&version=5.2"
                 "&feedback=Line%20one%0ALine%20two"}),
    [](const ::testing::TestParamInfo<BodyCase>& p) { return p.param.name; });

// Status line and content type do not decide: a 500 with body "OK" is delivered while a 200 with
// "ok" fails, and the UTF-16LE body must count as "OK", so its charset has to be honoured.
TEST_F(Feedback, OnlyTheAnswerOkIsSuccess) {
    const struct {
        const char* status;
        const char* type;
        QByteArray body;
        bool delivered;
    } cases[] = {
        {"200 OK", "text/plain", "OK", true},
        {"200 OK", "text/plain", "OK\r\n", true},
        {"200 OK", "text/html", "\r\n\r\nOK\r\n\r\n", true},
        {"500 Internal Server Error", "text/plain", "OK", true}, // the body decides
        {"200 OK", "text/plain; charset=utf-16le", QByteArray("O\0K\0", 4), true},
        {"200 OK", "text/plain", "ok", false},
        {"200 OK", "text/plain", "OK.", false},
        {"200 OK", "text/plain", "", false},
        {"404 Not Found", "text/html", "<html>Not found</html>", false},
    };
    TestWebServer server(TestWebServer::Behaviour::Answer, &certificates().trusted);
    // One server for all rows, its canned answer swapped before each; open replaces the previous
    // form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString() + " " + c.status);
        server.answer(c.status, c.type, c.body);
        open(server.url());
        fill(true, false, "Great");
        ASSERT_TRUE(sendAndWait());
        ASSERT_FALSE(catcher.seen().empty());
        EXPECT_EQ(catcher.seen().back().icon,
                  c.delivered ? QMessageBox::Information : QMessageBox::Critical);
        EXPECT_EQ(catcher.seen().back().caption, c.delivered ? "Success" : "Failure");
        EXPECT_EQ(form->isVisible(), !c.delivered);
        // A failed send leaves the form open with the mark and the text as given, so the user can
        // retry.
        if (!c.delivered) { // the form keeps what the user gave
            EXPECT_TRUE(TFeedbackForm::selected(form->Panel4));
            EXPECT_EQ(form->Memo1->toPlainText(), "Great");
        }
    }
}

// Each bad address must raise exactly one message and move focus to the address field; the empty
// text then must do the same for the message field, and the closing valid send proves the server
// saw only that single connection.
TEST_F(Feedback, BadAddressOrEmptyTextSendsNothing) {
    TestWebServer server(TestWebServer::Behaviour::Answer, &certificates().trusted);
    open(server.url());
    for (const char* address : {"no-at-sign.com", "ann@example", "ann b@example.com",
                                "ann@exa_mple.com", "ann@example.com-"}) {
        SCOPED_TRACE(address);
        const std::size_t before = catcher.seen().size();
        fill(false, false, "Great", address);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        ASSERT_EQ(catcher.seen().size(), before + 1);
        EXPECT_EQ(catcher.seen().back().text, "Invalid e-mail address!");
        EXPECT_EQ(catcher.seen().back().caption, "Failure");
        EXPECT_EQ(form->focusWidget(), form->Edit1);
    }
    // Blanks and line breaks only, even with a mark: nothing is sent, and the form says why.
    const std::size_t before = catcher.seen().size();
    fill(true, false, " \r\n\t ", "ann@example.com");
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(form->focusWidget(), form->Memo1);
    ASSERT_EQ(catcher.seen().size(), before + 1);
    EXPECT_EQ(catcher.seen().back().text, "Nothing was sent: please write your feedback first.");
    EXPECT_EQ(catcher.seen().back().icon, QMessageBox::Warning);
    EXPECT_FALSE(form->sending());
    EXPECT_TRUE(ended.empty());
    // The first the server hears of this form is the valid send that follows.
    form->Memo1->setPlainText("Great");
    ASSERT_TRUE(sendAndWait());
    // Counts TCP connections, so any attempt made by the refused sends above would show as more
    // than one.
    EXPECT_EQ(server.connections, 1);
    EXPECT_EQ(server.requests.size(), 1u);
}

// The untrusted server is reached but gets no request after the handshake, and the form stays open
// with the address kept; the plain-HTTP form fails too.
TEST_F(Feedback, NothingGoesToAnUntrustedServerOrOverPlainHttp) {
    TestWebServer untrusted(TestWebServer::Behaviour::Answer, &certificates().untrusted);
    open(untrusted.url());
    fill(true, false, "Great", "ann@example.com");
    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(untrusted.connections, 1); // it was reached, and refused
    EXPECT_TRUE(untrusted.requests.empty());
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].text,
              "Something went wrong. Your feedback could not be delivered.\n\nPlease try again "
              "later.");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Edit1->text(), "ann@example.com");

    TestWebServer plain(TestWebServer::Behaviour::PlainTcp);
    form.reset();
    open(plain.url("http"));
    fill(true, false, "Great");
    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(catcher.seen().back().caption, "Failure");
    // The other end listens; a connection would have had the time of a round trip to the bus.
    FeedbackSender probe;
    // false with zero connections shows an http address is refused before any socket opens.
    EXPECT_FALSE(probe.PostFeedback(plain.url("http"), {}));
    EXPECT_EQ(plain.connections, 0);
}

TEST_F(Feedback, MarksToggleAndKeepTheSystemColoursInEveryLook) {
    TestWebServer server(TestWebServer::Behaviour::Answer, &certificates().trusted);
    // Applied before the form is built, so its panels take their colours under the dark look.
    ApplyStyle(DarkStyleName);
    open(server.url());
    auto marks = [&] {
        return std::string(TFeedbackForm::selected(form->Panel4) ? "L" : "-") +
               (TFeedbackForm::selected(form->Panel5) ? "D" : "-");
    };
    EXPECT_EQ(marks(), "--");
    QTest::mouseClick(form->Panel4, Qt::LeftButton);
    EXPECT_EQ(marks(), "L-");
    EXPECT_EQ(form->Panel4->palette().color(QPalette::Button),
              StandardPalette().color(QPalette::Highlight));
    EXPECT_EQ(form->Panel5->palette().color(QPalette::Button),
              StandardPalette().color(QPalette::Button));
    const auto shots = std::filesystem::path(BRELO_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(shots);
    // The mark as drawn: the marked panel's plain right end shows the selection colour, the
    // other panel's the button colour (each drawn with a light shading of its own).
    const QImage shot = form->grab().toImage();
    // Samples 5 px in from the panel's right edge at mid height, in form coordinates scaled by the
    // pixel ratio: a 100x40 panel at (10, 20) on a 2x screen gives form point (105, 40) and pixel
    // (210, 80).
    const auto drawn = [&](QWidget* panel) {
        const QPoint inside =
            panel->mapTo(form.get(), QPoint(panel->width() - 5, panel->height() / 2));
        return shot.pixelColor(inside * shot.devicePixelRatio());
    };
    // Manhattan distance over RGB; the pixel need only be nearer the expected colour than the
    // other, which allows for shading. (200,100,50) and (210,100,50) are 10 apart.
    const auto nearer = [](const QColor& c, const QColor& to, const QColor& than) {
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        return distance(c, to) < distance(c, than);
    };
    const QColor highlight = StandardPalette().color(QPalette::Highlight);
    const QColor button = StandardPalette().color(QPalette::Button);
    EXPECT_TRUE(nearer(drawn(form->Panel4), highlight, button))
        << drawn(form->Panel4).name().toStdString();
    EXPECT_TRUE(nearer(drawn(form->Panel5), button, highlight))
        << drawn(form->Panel5).name().toStdString();
    EXPECT_TRUE(shot.save(QString::fromStdString((shots / "feedback-dark.png").string())));
    // Right click ignored, left click on the other panel moves the mark, a second left click
    // clears it.
    QTest::mouseClick(form->Panel5, Qt::RightButton); // only the left button acts
    EXPECT_EQ(marks(), "L-");
    QTest::mouseClick(form->Panel5, Qt::LeftButton); // swaps
    EXPECT_EQ(marks(), "-D");
    QTest::mouseClick(form->Panel5, Qt::LeftButton); // clears
    EXPECT_EQ(marks(), "--");
    // Escape closes the form; the light look is restored for later tests, and zero connections
    // shows marking and closing sent nothing.
    QTest::keyClick(form->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    ApplyStyle(LightStyleName);
    EXPECT_EQ(server.connections, 0);
}

// Everything on the form is reached with Tab alone; the marks are named toggle buttons that
// Space checks; Tab and Ctrl+Tab leave the message instead of typing into it.
TEST_F(Feedback, TheKeyboardReachesEveryControl) {
    // Tab order runs like, dislike, message, address, Send; Space on Send posts the dislike mark
    // chosen last with "Great".
    TestWebServer server(TestWebServer::Behaviour::Answer, &certificates().trusted);
    open(server.url());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (QWidget* mark :
         {static_cast<QWidget*>(form->Panel4), static_cast<QWidget*>(form->Panel5)}) {
        EXPECT_TRUE(mark->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(mark);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(a->state().checkable);
    }
    for (QWidget* field :
         {static_cast<QWidget*>(form->Memo1), static_cast<QWidget*>(form->Edit1)}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << field->objectName().toStdString();
    }

    form->Panel4->setFocus();
    QTest::keyClick(form->Panel4, Qt::Key_Space);
    EXPECT_TRUE(TFeedbackForm::selected(form->Panel4));
    QTest::keyClick(form->Panel4, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Panel5);
    QTest::keyClick(form->Panel5, Qt::Key_Space); // the marks exclude each other
    EXPECT_TRUE(TFeedbackForm::selected(form->Panel5));
    EXPECT_FALSE(TFeedbackForm::selected(form->Panel4));
    QTest::keyClick(form->Panel5, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->Memo1);
    QTest::keyClicks(form->Memo1, "Great");
    QTest::keyClick(form->Memo1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    // Shift+Tab returns into the message, and Ctrl+Tab leaves it forward without inserting a tab
    // character, as the unchanged text proves.
    QTest::keyClick(form->Edit1, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), form->Memo1);
    QTest::keyClick(form->Memo1, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    EXPECT_EQ(form->Memo1->toPlainText(), "Great");
    QTest::keyClick(form->Edit1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->BitBtn1);
    QTest::keyClick(form->BitBtn1, Qt::Key_Space);
    // Waits on ended directly, since sendAndWait would click with the mouse.
    ASSERT_TRUE(waitFor([&] { return !ended.empty(); }, 20000));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].body.contains("feedback=I%20dislike%20it%21%0DGreat"))
        << server.requests[0].body.toStdString();
}

// A server that never answers: the form says so within the limits, while the main window
// repaints and a recording under way stops and is saved as ever.
class StalledServer : public Feedback,
                      public ::testing::WithParamInterface<TestWebServer::Behaviour> {};

// The menu action blocks until the form closes, so a 20 ms timer finds the modal form and drives
// the whole exchange from its callback: send, try to send twice more, stop the recording by
// hotkey, wait for the failure, then close.
TEST_P(StalledServer, FailsWithinTheLimitsWhileTheProgramGoesOn) {
    TestWebServer server(GetParam(), &certificates().trusted);
    ExeFolder exe;
    TempDir out;
    TAppForm::Options o = exe.windowOptions();
    o.feedbackAddress = server.url().toString();
    TAppForm window(o);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    control<QLineEdit>(window, "Edit1")->setText(QString::fromStdString(out.path().string()));
    control<QComboBox>(window, "ComboBox1")->setCurrentIndex(1); // MKV
    bool frames = false;
    // Flips once the video process prints a "frame=" progress line, proving capture is running
    // before the form opens.
    QObject::connect(
        &window.root().engine().videoRunner(), &ProcessRunner::OnNewLine,
        [&](const QString& line, OutputType) { frames = frames || line.startsWith("frame="); });
    control<QPushButton>(window, "ButtonRecord")->click();
    ASSERT_EQ(control<QLabel>(window, "LabelStatus")->text(), "Recording...");
    ASSERT_TRUE(waitFor([&] { return frames; }, 20000)); // a loaded machine may start slowly

    // Counts paint events without consuming them while a 50 ms timer requests repaints; at least
    // 10 during the hung exchange shows the event loop kept running.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &window, [&] { window.update(); });
    repaint.start(50);

    qint64 failedAfterMs = -1;
    int paintsWhileSending = 0;
    bool stopped = false;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TFeedbackForm*>(QApplication::activeModalWidget());
        if (seen || !f || !QTest::qWaitForWindowExposed(f))
            return;
        // Set before any waiting, so ticks that arrive while this one waits, or after the form
        // closes, return at once.
        seen = true;
        bool over = false;
        QObject::connect(f, &TFeedbackForm::sendingEnded, [&] { over = true; });
        f->Memo1->setPlainText("Great");
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton);
        EXPECT_TRUE(f->sending());
        // A second click and a direct call of the click slot while sending must both be refused;
        // the server must still count one connection.
        QTest::mouseClick(f->BitBtn1, Qt::LeftButton); // refused while the first is under way
        f->BitBtn1Click();
        const int paintsBefore = counter.paints;
        // The hotkey stops the recording while the form waits; the file is closed as ever.
        window.root().WMHotkey();
        stopped = waitFor(
            [&] {
                return !window.root().engine().busy() &&
                       control<QPushButton>(window, "ButtonRecord")->isEnabled();
            },
            20000);
        EXPECT_TRUE(waitFor([&] { return over; }, 20000));
        // Measured from the first click to sendingEnded, with the hotkey stop inside that span;
        // with a 3000 ms limit it must fall between 3000 and 6999 ms.
        failedAfterMs = clock.elapsed();
        paintsWhileSending = counter.paints - paintsBefore;
        f->close();
    });
    poll.start(20);
    control<QAction>(window, "SendFeedback1")->trigger(); // returns when the form has closed
    ASSERT_TRUE(seen);

    EXPECT_TRUE(stopped);
    EXPECT_EQ(control<QLabel>(window, "LabelStatus")->text(), "Ready");
    // Exactly one file, which must probe as media with one video stream, proving the stop during
    // the hung exchange finished the recording.
    const auto files = std::vector<std::filesystem::directory_entry>(
        std::filesystem::directory_iterator(out.path()), {});
    ASSERT_EQ(files.size(), 1u);
    const MediaInfo media = probeMedia(files[0].path());
    EXPECT_TRUE(media.ok) << media.error.toStdString();
    EXPECT_EQ(media.videoStreams, 1);
    // Records the timings in gtest's XML report.
    RecordProperty("failedAfterMs", static_cast<int>(failedAfterMs));
    RecordProperty("paintsWhileSending", paintsWhileSending);
    // Both limits are 3 s; a loaded machine may add to either, never the old 12 s.
    EXPECT_GE(failedAfterMs, FeedbackSender::ConnectTimeoutMs);
    EXPECT_LT(failedAfterMs, FeedbackSender::ConnectTimeoutMs + 4000);
    EXPECT_GE(paintsWhileSending, 10);
    ASSERT_FALSE(catcher.seen().empty());
    EXPECT_EQ(catcher.seen().back().caption, "Failure");
    EXPECT_EQ(server.connections, 1); // the second Send went nowhere
    // At most one request, because whether one arrives depends on the server's behaviour.
    EXPECT_LE(server.requests.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Servers, StalledServer,
                         ::testing::Values(TestWebServer::Behaviour::NoHandshake,
                                           TestWebServer::Behaviour::Silent),
                         [](const ::testing::TestParamInfo<TestWebServer::Behaviour>& p) {
                             // Readable test names for the two behaviours.
                             return p.param == TestWebServer::Behaviour::Silent
                                        ? std::string("AnswersNothing")
                                        : std::string("NeverShakesHands");
                         });

} // namespace
} // namespace brelo::test
