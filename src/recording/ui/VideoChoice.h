#pragma once
#include "recording/CaptureTypes.h"

#include <QObject>
#include <QString>
#include <array>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace brelo {

class SettingsIni;
enum class Setting;

// The "Settings" menu's choices of how a recording is made: "Frame Rate" (15, 24, 30 or 60
// frames a second), "Quality" (a smaller file, balanced, the best picture), "Stop After" (no
// limit, or a number of minutes) and "Countdown" (off, or seconds before the recording begins).
// It restores them at start-up and stores each click; a recording reads them at RECORD.
class VideoChoice : public QObject {
    Q_OBJECT
public:
    // The submenus go into menu before `before` (nullptr: at its end).
    VideoChoice(QMenu* menu, QAction* before, SettingsIni& settings, QWidget* window);

    // Start-up: the stored ticks; nothing is written.
    void restore();
    void setCaptions();

    int frameRate() const;
    VideoQuality quality() const;
    // 0: no limit.
    int timeLimitMinutes() const;
    // 0: the recording begins at once.
    int countdownSeconds() const;
    // The lowest pixel rate at which a software-encoded recording lost frames here (0: none),
    // as the engine asks for it and tells it.
    std::int64_t slowPixelRate() const;
    void keepSlowPixelRate(std::int64_t pixelsPerSecond);

    // The limits offered, in minutes, and the counts, in seconds; 0 is "none".
    static constexpr std::array<int, 7> TimeLimits{0, 1, 5, 10, 15, 30, 60};
    static constexpr std::array<int, 4> Countdowns{0, 3, 5, 10};

private:
    // One submenu of exclusive choices, each stored as its value's text.
    struct Group {
        QMenu* menu = nullptr;
        Setting setting{};
        std::vector<QString> values;
        std::vector<QAction*> items;
        // The item of the stored value, or of fallback when the value is none of them.
        void restore(const QString& stored, const QString& fallback) const;
        QString ticked() const;
    };
    Group addGroup(QMenu* menu, QAction* before, const QString& name, Setting setting,
                   const std::vector<QString>& values);

    SettingsIni& m_settings;
    QWidget* m_window;
    Group m_rates;
    Group m_qualities;
    Group m_limits;
    Group m_countdowns;
};

} // namespace brelo
