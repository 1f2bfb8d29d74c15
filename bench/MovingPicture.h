#pragma once
// The busy picture the benchmarks record: coloured discs moving over a changing background and a
// frame counter, redrawn framesPerSecond times a second. Run it in a process of its own, so that
// its drawing is not counted as the recorder's.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace brelo::bench {

class MovingPicture : public QWidget {
public:
    explicit MovingPicture(int framesPerSecond = 30) {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_frame;
            update();
        });
        m_timer.start(1000 / framesPerSecond);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv((m_frame * 3) % 360, 120, 200));
        for (int i = 0; i < 40; ++i) {
            const int x = (m_frame * (7 + i) + i * 97) % qMax(1, width());
            const int y = (m_frame * (3 + i % 5) + i * 53) % qMax(1, height());
            p.setBrush(QColor::fromHsv((i * 37 + m_frame) % 360, 255, 255));
            p.drawEllipse(QPoint(x, y), 40 + i, 40 + i);
        }
        p.setPen(Qt::black);
        p.setFont(QFont("DejaVu Sans", 48));
        p.drawText(rect(), Qt::AlignCenter, QString("frame %1").arg(m_frame));
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace brelo::bench
