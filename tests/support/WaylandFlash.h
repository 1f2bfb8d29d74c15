#pragma once
// The A/V stimulus of tests/support/AvStimulus.h on a Wayland desktop: a native client's window
// over the whole screen, and the click into the session's speakers. A compositor shows a
// client's new picture at its next refresh, some tens of milliseconds after the client drew
// it; the window learns from the desktop when it drew each picture to the screen, so that a
// flash is compared with its click from the moment it was on screen.
#include "support/AvStimulus.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace brelo::avsync {

class WaylandFlashWindow {
public:
    WaylandFlashWindow();
    ~WaylandFlashWindow();
    WaylandFlashWindow(const WaylandFlashWindow&) = delete;
    WaylandFlashWindow& operator=(const WaylandFlashWindow&) = delete;
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // The window's size: the screen's.
    QString size() const;
    // Fills the window with this grey and hands it to the compositor at once; returns once the
    // compositor has shown it, with the wall-clock time (µs) it did, or 0 when it did not say.
    std::int64_t show(std::uint8_t grey);

    struct Parts;

private:
    std::unique_ptr<Parts> d;
    QString m_error;
};

// The screen flashes white at the instant its click sounds, for a little more than half a
// second; returns once the screen is dark again, with how much later than its click the flash
// was on screen (ms; < 0 unknown).
class WaylandFlashAndClick {
public:
    explicit WaylandFlashAndClick(int clickQueueMs = 20) : m_player(clickQueueMs) {}
    bool ok() const { return m_window.ok() && m_player.ok(); }
    QString error() const { return !m_window.ok() ? m_window.error() : m_player.error(); }
    WaylandFlashWindow& window() { return m_window; }
    double flash();

private:
    WaylandFlashWindow m_window;
    ClickPlayer m_player;
};

} // namespace brelo::avsync
