#include "desktop/ui/FormHighlightMouse.h"

namespace brelo {

namespace {
constexpr int FollowIntervalMs = 10;
}

TFormHighlightMouse::TFormHighlightMouse() {
    FormCreate();
    Timer1.setInterval(FollowIntervalMs);
    connect(&Timer1, &QTimer::timeout, this, &TFormHighlightMouse::Timer1Timer);
}

TFormHighlightMouse::~TFormHighlightMouse() = default;

void TFormHighlightMouse::FormCreate() {
    // Borderless, translucent, yellow and above ordinary windows, all given at creation.
    m_window =
        platform::createOverlayWindow({HighlightDiameter, HighlightDiameter, Colour, Opacity});
    CircleForm();
}

void TFormHighlightMouse::CircleForm() {
    if (m_window)
        m_window->setHighlightRegion(HighlightDiameter, HighlightDiameter, RingThickness);
}

void TFormHighlightMouse::show() {
    if (!m_window)
        return;
    // Placed before it shows: a first frame with the disc in a corner would be recorded.
    Timer1Timer();
    m_window->show();
    Timer1.start();
}

void TFormHighlightMouse::Timer1Timer() {
    if (!m_window)
        return;
    if (const auto pointer = m_window->pointerPosition())
        m_window->moveTo({pointer->x - HighlightDiameter / 2, pointer->y - HighlightDiameter / 2});
}

void TFormHighlightMouse::FormClose() {
    Timer1.stop();
    m_window.reset();
}

void HighlightOverlays::open() {
    auto overlay = std::make_unique<TFormHighlightMouse>();
    overlay->show();
    m_open.push_back(std::move(overlay));
}

void HighlightOverlays::closeAll() {
    for (auto& overlay : m_open)
        overlay->FormClose();
    m_open.clear();
}

} // namespace brelo
