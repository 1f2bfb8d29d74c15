#pragma once
// A calibrated stimulus for measuring how far apart sound and picture are in a recording: the
// whole screen turns white at the instant a click is heard from the speakers. In the recorded
// file the first bright frame after each flash is compared with the first loud sample after
// each click. Shared by the A/V tests and the A/V benchmark.
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

struct pa_simple;
struct xcb_connection_t;
struct xcb_screen_t;

namespace brelo::avsync {

using Clock = std::chrono::steady_clock;

// A window over the whole screen whose colour changes the moment the server has drawn it.
class FlashWindow {
public:
    FlashWindow();
    ~FlashWindow();
    FlashWindow(const FlashWindow&) = delete;
    FlashWindow& operator=(const FlashWindow&) = delete;
    bool ok() const { return m_screen != nullptr; }
    void show(bool white);

private:
    void sync();
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    unsigned m_window = 0;
};

// A stream into the default speakers that plays silence with a short buffer, and a click on
// request. The click is heard once what is queued before it has played: the stream's latency
// at the moment it is written, which is when the caller is told it will sound.
class ClickPlayer {
public:
    explicit ClickPlayer(int queueMs = 20);
    ~ClickPlayer();
    ClickPlayer(const ClickPlayer&) = delete;
    ClickPlayer& operator=(const ClickPlayer&) = delete;
    bool ok() const { return m_stream != nullptr; }
    const QString& error() const { return m_error; }
    // Writes a click and returns when it will sound.
    Clock::time_point click();

private:
    void run();
    pa_simple* m_stream = nullptr;
    QString m_error;
    std::thread m_thread;
    std::atomic<bool> m_end{false};
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_clickWanted = false;
    Clock::time_point m_clickAt;
};

// One flash as it was made, on the wall clock (microseconds since 1970): when its click
// sounded, and when its picture was drawn (asked for, and done as the display answered). On a
// loaded machine the picture comes late now and then: the drawing thread woke late, or the
// display took its time.
struct FlashDrawn {
    std::int64_t clickUs = 0;
    std::int64_t askedUs = 0;
    std::int64_t doneUs = 0;
};

// The screen flashes white at the moment its click sounds, for a little more than half a
// second; returns once the screen is dark again, with when it was drawn.
class FlashAndClick {
public:
    explicit FlashAndClick(int clickQueueMs = 20) : m_player(clickQueueMs) {}
    bool ok() const { return m_window.ok() && m_player.ok(); }
    QString error() const;
    FlashDrawn flash();

private:
    FlashWindow m_window;
    ClickPlayer m_player;
};

// Processes that keep the processor busy, as other programs on a loaded machine; ended with
// this object.
class BusyProcesses {
public:
    explicit BusyProcesses(int count);
    ~BusyProcesses();
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<long> m_pids;
};

// Each flash's offset, sound minus picture, in ms (negative: the sound comes early). The flash
// began between the last dark frame and the first bright one: its moment is taken halfway, so
// that on a steady grid of 30 frames a second a file in step measures within half a frame.
// Frames are grabbed when the machine lets the grabber run: a flash between frames more than
// MaxFrameGapSeconds apart has no offset of its own, only how far its click falls outside the
// frames around it. More than a quarter of the flashes unseen (between two frames altogether)
// is an error.
constexpr double MaxFrameGapSeconds = 0.05;
struct Offsets {
    std::vector<double> ms; // the flashes between frames close together
    // Every flash seen: how far the click falls before (< 0) or after the frames around the
    // flash's beginning; 0 between them.
    std::vector<double> outsideMs;
    int unmeasured = 0; // flashes without an offset of their own
    QString error;      // non-empty: the flashes and clicks could not be paired
    double mean() const;
    double worst() const; // the largest offset from 0, with its sign
};
// shownLateMs, when it holds a figure for each flash drawn: how much later than its click each
// flash was on screen (a compositor shows a picture at its next refresh); the click is compared
// with the picture from there, and the first bright frame (which carries the time the desktop
// showed it) is the flash's moment.
// With the flashes as drawn and the file's first frame on the wall clock, each flash is
// measured against its own stimulus: a picture drawn late is no sound early. A flash whose
// drawing took longer than MaxDrawSeconds has no offset of its own.
constexpr double MaxDrawSeconds = 0.01;
Offsets MeasureOffsets(const QString& file, int flashesDrawn, const QString& workFolder,
                       const std::vector<double>& shownLateMs = {},
                       const std::vector<FlashDrawn>& drawn = {}, std::int64_t firstFrameUs = 0);

} // namespace brelo::avsync
