#pragma once
#include "platform/OverlayWindow.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

namespace brelo {

// The yellow mark under the pointer while a recording with "Highlight mouse pointer" runs: an
// overlay window that follows the pointer every 10 ms, lets every click through and is recorded
// with the rest of the screen. A translucent disc where a compositor runs; without one the
// overlay is opaque, and it is a ring, so that what the pointer is on stays visible.
class TFormHighlightMouse : public QObject {
    Q_OBJECT
public:
    static constexpr int HighlightDiameter = 50;
    static constexpr std::uint32_t Colour = 0xFFFF00; // yellow, whatever the theme
    static constexpr std::uint8_t Opacity = 100;      // of 255
    static constexpr int RingThickness = 8;

    TFormHighlightMouse();
    ~TFormHighlightMouse() override;

    // False when the desktop gave no window; such an overlay shows nothing.
    bool valid() const { return m_window != nullptr; }
    void show();
    void FormClose();
    // Places the disc's centre on the pointer's hot spot.
    void Timer1Timer();

private:
    void FormCreate();
    void CircleForm();

    std::unique_ptr<platform::OverlayWindow> m_window;
    QTimer Timer1;
};

// Every highlight overlay open at the moment. A recording opens one when it starts; every end of
// a recording closes all, however many are open.
class HighlightOverlays {
public:
    void open();
    void closeAll();
    std::size_t count() const { return m_open.size(); }

private:
    std::vector<std::unique_ptr<TFormHighlightMouse>> m_open;
};

} // namespace brelo
