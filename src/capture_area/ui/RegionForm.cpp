#include "capture_area/ui/RegionForm.h"

#include "capture_area/RegionRules.h"
#include "capture_area/ui/WhichRegionForm.h"
#include "platform/TopLevelWindows.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace brelo {

namespace {

std::int64_t physical(int logical, qreal ratio) {
    return std::llround(logical * ratio);
}

int logicalOf(std::int64_t v, qreal ratio) {
    return static_cast<int>(std::lround(static_cast<double>(v) / ratio));
}

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical)
        return (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                   ? Qt::SizeFDiagCursor
                   : Qt::SizeBDiagCursor;
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::SizeAllCursor;
}

} // namespace

TRegionForm::TRegionForm(QWidget* parent) : QWidget(parent) {
    setObjectName("RegionForm");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // A frame left open does not keep the program alive once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The frame keeps the standard look in every theme: its bars must stand out on any desktop.
    setPalette(style()->standardPalette());
    setMouseTracking(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(BarHeight);
    Panel1->setAutoFillBackground(true);
    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(BarHeight);
    Panel2->setAutoFillBackground(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setFixedHeight(StatusBarHeight);
    StatusBar1->setAutoFillBackground(true);
    StatusBar1->setSizeGripEnabled(false); // every corner resizes alike
    column->addWidget(Panel1);
    column->addStretch(1);
    column->addWidget(Panel2);
    column->addWidget(StatusBar1);
    // The bars take the presses that move and resize the frame, and show which they will do.
    for (QWidget* bar : {Panel1, Panel2, static_cast<QWidget*>(StatusBar1)}) {
        bar->setMouseTracking(true);
        bar->installEventFilter(this);
    }
    setMinimumSize(160, 2 * BarHeight + StatusBarHeight + 20);
    resize(640 + 2 * EdgeWidth, 480 + 2 * BarHeight + StatusBarHeight);
}

QRect TRegionForm::bandRect() const {
    return QRect(EdgeWidth, BarHeight, width() - 2 * EdgeWidth,
                 height() - 2 * BarHeight - StatusBarHeight);
}

void TRegionForm::cutOutBand() {
    // The band is cut out of the window's shape: the desktop shows through and clicks reach what
    // lies beneath, with or without a compositor.
    setMask(QRegion(rect()) - QRegion(bandRect()));
}

void TRegionForm::paintEvent(QPaintEvent*) {
    // The band's edges in the highlight colour, so that its four sides show on any desktop.
    QPainter painter(this);
    const QRect band = bandRect();
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRect(band.adjusted(-EdgeWidth, -2, EdgeWidth, 2));
}

void TRegionForm::setBandGeometry(const CaptureRegion& r) {
    const qreal ratio = devicePixelRatioF();
    setGeometry(logicalOf(r.Left, ratio) - EdgeWidth, logicalOf(r.Top, ratio) - BarHeight,
                logicalOf(r.Width, ratio) + 2 * EdgeWidth,
                logicalOf(r.Height, ratio) + 2 * BarHeight + StatusBarHeight);
}

CaptureRegion TRegionForm::bandGeometry() const {
    const auto outer = platform::PozisyonHesaplaV2(static_cast<std::uint64_t>(winId()), {});
    if (!outer)
        return {};
    const platform::FrameExtents e = platform::frameExtents(static_cast<std::uint64_t>(winId()));
    const qreal ratio = devicePixelRatioF();
    const QRect band = bandRect();
    return {outer->Left + e.left + physical(band.left(), ratio),
            outer->Top + e.top + physical(band.top(), ratio), physical(band.width(), ratio),
            physical(band.height(), ratio)};
}

void TRegionForm::Degisti() {
    if (!RegionFrameActive)
        return;
    TFormWhichRegion* dialog = TFormWhichRegion::openDialog();
    if (!dialog)
        return;
    dialog->setFields(
        FieldsFromRegion(dialog->monitors(), dialog->selectedMonitor(), bandGeometry()));
}

Qt::Edges TRegionForm::edgesAt(const QPoint& at) const {
    Qt::Edges edges;
    if (at.x() < GripWidth)
        edges |= Qt::LeftEdge;
    if (at.x() >= width() - GripWidth)
        edges |= Qt::RightEdge;
    if (at.y() < GripWidth)
        edges |= Qt::TopEdge;
    if (at.y() >= height() - GripWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

// A press near an edge or corner resizes the frame there; anywhere else on the bars it moves
// the frame. The window manager does either, as with its own borders.
bool TRegionForm::pressAt(const QPoint& at) {
    QWindow* window = windowHandle();
    if (!window)
        return false;
    const Qt::Edges edges = edgesAt(at);
    return edges ? window->startSystemResize(edges) : window->startSystemMove();
}

bool TRegionForm::event(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && pressAt(mouse->position().toPoint()))
            return true;
    } else if (event->type() == QEvent::MouseMove) {
        setCursor(cursorFor(edgesAt(static_cast<QMouseEvent*>(event)->position().toPoint())));
    }
    return QWidget::event(event);
}

bool TRegionForm::eventFilter(QObject* watched, QEvent* event) {
    auto* bar = qobject_cast<QWidget*>(watched);
    if (!bar || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = bar->mapTo(this, mouse->position().toPoint());
    if (event->type() == QEvent::MouseMove) {
        bar->setCursor(cursorFor(edgesAt(at)));
        return false;
    }
    return mouse->button() == Qt::LeftButton && pressAt(at);
}

void TRegionForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    Degisti();
}

void TRegionForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cutOutBand();
    Degisti();
}

void TRegionForm::closeEvent(QCloseEvent* event) {
    RegionFrameActive = false;
    QWidget::closeEvent(event);
}

} // namespace brelo
