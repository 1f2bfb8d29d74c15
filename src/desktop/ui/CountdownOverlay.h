#pragma once
#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>

class QWidget;

namespace brelo {

// The count before a recording begins: a large translucent number in the middle of the monitor
// that will be recorded, counting down each second. It takes no focus and lets the mouse through;
// it has gone from the screen before `done` runs, so that the recording never shows it. Escape
// cancels it while one of the program's windows has the keyboard.
class Countdown : public QObject {
    Q_OBJECT
public:
    explicit Countdown(QObject* parent = nullptr);
    ~Countdown() override;

    // Shows `seconds` on the monitor with these bounds (logical pixels) and counts down; at the
    // end the number goes and done runs.
    void start(int seconds, const QRect& monitor, std::function<void()> done);
    // Ends the count: nothing runs.
    void cancel();
    bool running() const { return m_remaining > 0; }
    int remaining() const { return m_remaining; }
    // The window that shows the number, while it does (tests look at it).
    QWidget* window() const;

signals:
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();

    std::unique_ptr<QWidget> m_window;
    QTimer m_timer;
    int m_remaining = 0;
    std::function<void()> m_done;
};

} // namespace brelo
