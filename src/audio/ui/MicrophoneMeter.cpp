/*
 * Drives the level bar. A 50 ms timer polls the device's peak meter, maps each peak onto a -60..0
 * dB scale and sets the value 0-100 that paintEvent draws. setDevice replaces the platform meter
 * and starts or stops the timer. A full-scale peak restarts m_clipped, which clipping() reads for
 * the red colour and the "Clipping" description.
 */
#include "audio/ui/MicrophoneMeter.h"

#include "localisation/QtTranslate.h"
#include "platform/SoundLevel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace brelo {

namespace {

constexpr int PollMs = 50;
constexpr double FloorDb = -60.0;
// A float sample this close to 1 has been cut at full scale.
constexpr float FullScale = 0.999f;

// A peak (0..1) on the bar's scale (0..1): decibels from FloorDb up to full scale.
double scaled(float peak) {
    if (peak <= 0.0f)
        return 0.0;
    // Example: a peak of 0.1 is -20 dB, giving (-20+60)/60 ≈ 0.67; peaks of 0.001 and below give
    // 0, and peaks at or above 1 give 1.
    const double db = 20.0 * std::log10(static_cast<double>(peak));
    return std::clamp((db - FloorDb) / -FloorDb, 0.0, 1.0);
}

} // namespace

MicrophoneMeter::MicrophoneMeter(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("MicrophoneLevel"));
    setOrientation(Qt::Vertical);
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setFixedWidth(8);
    // Reached with Tab, so that a screen reader can say the level.
    setFocusPolicy(Qt::TabFocus);
    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &MicrophoneMeter::poll);
}

MicrophoneMeter::~MicrophoneMeter() = default;

void MicrophoneMeter::setDevice(const QString& source) {
    // Skips only when nothing would change; the same non-empty device whose meter could not be
    // created earlier is tried again.
    if (source == m_device && (m_meter || source.isEmpty()))
        return;
    m_device = source;
    m_meter.reset();
    m_shown = 0;
    m_clipped.invalidate();
    setValue(0);
    setAccessibleDescription(QString());
    if (source.isEmpty()) {
        m_timer.stop();
        return;
    }
    m_meter = platform::createSoundLevelMeter(source.toStdString());
    if (m_meter)
        m_timer.start();
    else
        m_timer.stop();
}

void MicrophoneMeter::poll() {
    if (!m_meter)
        return;
    const float peak = m_meter->takePeak();
    if (peak >= FullScale)
        m_clipped.start();
    // Rises at once, falls back gently, as level meters do.
    m_shown = std::max(peak >= 0 ? scaled(peak) : 0.0, m_shown - 0.03);
    setValue(static_cast<int>(std::lround(m_shown * 100.0)));
    const QString description = clipping() ? TranslateQ("Clipping") : QString();
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
    setToolTip(description);
    update();
}

void MicrophoneMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The outlined drawRect covers one pixel more to the right and below, hence the smaller frame.
    // The fill scales the inner height: 50% in a 101-pixel frame fills 50 pixels.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(frame);
    const int height = static_cast<int>((frame.height() - 1) * (value() / 100.0));
    if (height > 0) {
        const QColor colour = clipping()     ? QColor(0xe0, 0x1b, 0x24)
                              : value() > 85 ? QColor(0xe5, 0xa5, 0x0a)
                                             : QColor(0x2e, 0xc2, 0x7e);
        p.fillRect(QRect(frame.left() + 1, frame.bottom() - height, frame.width() - 1, height),
                   colour);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
    }
}

} // namespace brelo
