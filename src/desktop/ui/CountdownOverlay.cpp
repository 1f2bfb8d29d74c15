#include "desktop/ui/CountdownOverlay.h"

#include <QApplication>
#include <QBitmap>
#include <QFont>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <utility>

namespace brelo {

namespace {

// The number's look: orange with a dark edge reads on light and dark screens alike.
const QColor CountFill(255, 96, 16, 200);
const QColor CountEdge(0, 0, 0, 150);
constexpr int CountSize = 360; // the window's side, logical pixels
constexpr int EdgeWidth = 8;

class CountWindow : public QWidget {
public:
    CountWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                               Qt::X11BypassWindowManagerHint) {
        setObjectName(QStringLiteral("Countdown"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        resize(CountSize, CountSize);
    }
    void setNumber(int number) {
        m_path = QPainterPath();
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(CountSize * 3 / 4);
        m_path.addText(0, 0, f, QString::number(number));
        // Centred in the window.
        const QRectF box = m_path.boundingRect();
        m_path.translate(width() / 2.0 - box.center().x(), height() / 2.0 - box.center().y());
        setAccessibleName(QString::number(number));
        // Only the number is window: where no compositor blends, the rest stays the desktop.
        QBitmap mask(size());
        mask.fill(Qt::color0);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::color1, EdgeWidth));
        p.setBrush(Qt::color1);
        p.drawPath(m_path);
        p.end();
        setMask(mask);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(CountEdge, EdgeWidth));
        p.setBrush(CountFill);
        p.drawPath(m_path);
    }

private:
    QPainterPath m_path;
};

} // namespace

Countdown::Countdown(QObject* parent) : QObject(parent) {
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &Countdown::tick);
}

Countdown::~Countdown() = default;

void Countdown::start(int seconds, const QRect& monitor, std::function<void()> done) {
    if (seconds <= 0 || running())
        return;
    m_done = std::move(done);
    m_remaining = seconds;
    if (!m_window)
        m_window = std::make_unique<CountWindow>();
    auto* window = static_cast<CountWindow*>(m_window.get());
    window->move(monitor.center() - QPoint(window->width() / 2, window->height() / 2));
    window->setNumber(m_remaining);
    window->show();
    window->raise();
    // Escape cancels, whichever of the program's windows has the keyboard.
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start();
    emit runningChanged(true);
}

void Countdown::tick() {
    if (--m_remaining > 0) {
        static_cast<CountWindow*>(m_window.get())->setNumber(m_remaining);
        return;
    }
    m_timer.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    const QRect shown = m_window->geometry();
    m_window->hide();
    // Where no compositor keeps each window's picture, the number stays on the windows beneath it
    // until each draws itself again, and a grab that starts before then records it. The program's
    // own windows draw themselves again at once, and the window server has taken the hide and
    // their pixels before anything starts to grab the screen.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QRect beneath = w->geometry() & shown;
        if (w != m_window.get() && w->isVisible() && !beneath.isEmpty())
            w->repaint(QRect(w->mapFromGlobal(beneath.topLeft()), beneath.size()));
    }
    QGuiApplication::sync();
    emit runningChanged(false);
    if (auto done = std::exchange(m_done, nullptr))
        QTimer::singleShot(0, this, done);
}

void Countdown::cancel() {
    if (!running())
        return;
    m_timer.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    m_remaining = 0;
    m_done = nullptr;
    if (m_window)
        m_window->hide();
    emit runningChanged(false);
}

bool Countdown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && running()) {
        cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QWidget* Countdown::window() const {
    return m_window && m_window->isVisible() ? m_window.get() : nullptr;
}

} // namespace brelo
