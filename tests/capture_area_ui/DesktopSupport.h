#pragma once
// Helpers for the tests that run on the private desktop of tools/desktop-server.sh: monitor
// layouts, windows of another process, the window manager's own view of a window, screenshots.
#include "platform/Monitors.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

namespace brelo::test {

// Skips the test when the machine can't run the private desktop (not root), fails when the
// program was started without it.
#define BRELO_NEEDS_DESKTOP()                                                                      \
    do {                                                                                           \
        if (qEnvironmentVariableIsSet("BRELO_DESKTOP_UNAVAILABLE"))                                \
            GTEST_SKIP() << qEnvironmentVariable("BRELO_DESKTOP_UNAVAILABLE").toStdString();       \
        ASSERT_TRUE(qEnvironmentVariableIsSet("BRELO_DESKTOP_DISPLAY"));                           \
    } while (0)

inline QString desktopServer() {
    return QStringLiteral(BRELO_DESKTOP_SERVER);
}

// Arranges the monitors and waits until the window system has the new layout.
inline ::testing::AssertionResult useLayout(const QString& name,
                                            const std::vector<CaptureRegion>& expected) {
    const RunResult r = runProgram(desktopServer(), {"layout", name}, 20000);
    if (r.exitCode != 0)
        return ::testing::AssertionFailure()
               << "layout " << name.toStdString() << ": " << r.output.toStdString();
    // Qt 6.4 does not always follow a monitor that moves; the program reads the monitors from
    // the window system itself, so that is what counts.
    const bool seen = QTest::qWaitFor([&] { return platform::monitors() == expected; }, 10000);
    if (seen)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure()
                   << "layout " << name.toStdString() << " not seen; the window system has";
    for (const CaptureRegion& m : platform::monitors())
        failure << " " << m.Left << "," << m.Top << "," << m.Width << "x" << m.Height;
    failure << "; Qt has";
    for (const QScreen* s : QGuiApplication::screens())
        failure << " " << s->geometry().x() << "," << s->geometry().y() << ","
                << s->geometry().width() << "x" << s->geometry().height();
    return failure;
}

inline const std::vector<CaptureRegion> SideBySide = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
inline const std::vector<CaptureRegion> Stacked = {{0, 0, 1920, 1080}, {320, 1080, 1280, 1024}};
inline const std::vector<CaptureRegion> PrimaryRight = {{1280, 0, 1920, 1080}, {0, 0, 1280, 1024}};

// The desktop's scale as desktops set it ("Xft.dpi"); 0 removes it.
inline void setDesktopDpi(int dpi) {
    QProcess p;
    if (dpi > 0) {
        p.start("xrdb", {"-nocpp", "-merge"});
        p.waitForStarted();
        p.write(QStringLiteral("Xft.dpi: %1\n").arg(dpi).toUtf8());
    } else {
        p.start("xprop", {"-root", "-remove", "RESOURCE_MANAGER"});
        p.waitForStarted();
    }
    p.closeWriteChannel();
    p.waitForFinished(10000);
}

// A window of another process (brelo-test-window), shown and drawn when the constructor
// returns: four coloured quarters, red, green, blue and yellow from the top left clockwise.
class TestWindow {
public:
    explicit TestWindow(const QString& title, const QString& geometry = "400x300+100+100",
                        const QStringList& extra = {}) {
        m_process.setProgram(QStringLiteral(BRELO_TEST_WINDOW));
        m_process.setArguments(QStringList{"--title", title, "--geometry", geometry} + extra);
        m_process.start();
        m_process.waitForStarted(10000);
        (void)QTest::qWaitFor(
            [&] {
                m_process.waitForReadyRead(10);
                m_output += m_process.readAllStandardOutput();
                return m_output.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            20000);
        const QByteArray line = m_output.left(m_output.indexOf('\n')).trimmed();
        if (line.startsWith("ready "))
            m_id = line.mid(6).toUInt(nullptr, 16);
    }
    ~TestWindow() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    std::uint32_t id() const { return m_id; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QByteArray m_output;
    std::uint32_t m_id = 0;
};

// The window manager's frame around a client window as the X server has it: the client's
// ancestor just below the root window, with its position and size.
inline CaptureRegion managerFrame(std::uint32_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    CaptureRegion r;
    xcb_window_t w = window;
    for (;;) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t)
            break;
        const bool top = t->parent == t->root;
        const xcb_window_t parent = t->parent;
        free(t);
        if (top)
            break;
        w = parent;
    }
    if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)) {
        const int border = g->border_width;
        r = {g->x, g->y, g->width + 2 * border, g->height + 2 * border};
        free(g);
    }
    xcb_disconnect(c);
    return r;
}

// A client window's area in root coordinates.
inline CaptureRegion clientArea(std::uint32_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    CaptureRegion r;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
    if (g && t)
        r = {t->dst_x, t->dst_y, g->width, g->height};
    free(g);
    free(t);
    xcb_disconnect(c);
    return r;
}

// What the whole desktop shows now.
inline QImage grabDesktop() {
    QProcess p;
    p.start("import", {"-silent", "-window", "root", "png:-"});
    p.waitForFinished(30000);
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

// Real input through the X server, as a user's mouse gives it.
inline bool xdotool(const QStringList& args) {
    return runProgram("xdotool", args, 20000).exitCode == 0;
}

// Runs action once on the first visible top-level widget of type T, from the event loop: also
// while a modal dialog or a menu runs its own loop.
template <typename T> class WhenShown {
public:
    explicit WhenShown(std::function<void(T*)> action) : m_action(std::move(action)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                    m_timer.stop();
                    m_done = true;
                    m_action(t);
                    return;
                }
            }
        });
        m_timer.start(20);
    }
    bool done() const { return m_done; }

private:
    std::function<void(T*)> m_action;
    QTimer m_timer;
    bool m_done = false;
};

// Whether two colours are alike within the losses of video compression.
inline bool near(QRgb a, QRgb b, int tolerance = 48) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace brelo::test
