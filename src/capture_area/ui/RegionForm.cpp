#include "capture_area/ui/RegionForm.h"

#include "capture_area/RegionRules.h"
#include "capture_area/ui/WhichRegionForm.h"
#include "platform/TopLevelWindows.h"

#include <QCloseEvent>
#include <QRegion>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace brelo {

TRegionForm::TRegionForm(QWidget* parent) : QWidget(parent) {
    setObjectName("RegionForm");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // A frame left open does not keep the program alive once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The frame keeps the standard look in every theme: its bars must stand out on any desktop.
    setPalette(style()->standardPalette());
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
    column->addWidget(Panel1);
    column->addStretch(1);
    column->addWidget(Panel2);
    column->addWidget(StatusBar1);
    setMinimumSize(160, 2 * BarHeight + StatusBarHeight + 20);
    resize(624, 366);
}

void TRegionForm::cutOutBand() {
    // The band between the bars is cut out of the window's shape: the desktop shows through and
    // clicks reach what lies beneath, with or without a compositor.
    const QRect band(0, BarHeight, width(), height() - 2 * BarHeight - StatusBarHeight);
    setMask(QRegion(rect()) - QRegion(band));
}

void TRegionForm::setOuterGeometry(const CaptureRegion& r) {
    const platform::FrameExtents e = platform::frameExtents(static_cast<std::uint64_t>(winId()));
    const qreal ratio = devicePixelRatioF();
    const auto logical = [ratio](std::int64_t v) {
        return static_cast<int>(std::lround(static_cast<double>(v) / ratio));
    };
    setGeometry(logical(r.Left + e.left), logical(r.Top + e.top),
                logical(r.Width - e.left - e.right), logical(r.Height - e.top - e.bottom));
}

CaptureRegion TRegionForm::outerGeometry() const {
    const auto r = platform::PozisyonHesaplaV2(static_cast<std::uint64_t>(winId()), {});
    return r ? *r : CaptureRegion{};
}

void TRegionForm::Degisti() {
    if (!RegionFrameActive)
        return;
    TFormWhichRegion* dialog = TFormWhichRegion::openDialog();
    if (!dialog)
        return;
    dialog->setFields(
        FieldsFromRegion(dialog->monitors(), dialog->selectedMonitor(), outerGeometry()));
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
