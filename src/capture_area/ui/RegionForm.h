#pragma once
#include "recording/CaptureTypes.h"

#include <QWidget>

class QStatusBar;

namespace brelo {

// The drag frame: a window with a see-through band between its bars, framed by edges of its own.
// What the user sees through the band is what is recorded: moving or resizing the frame writes
// the band's rectangle into the open region dialog. Every edge and corner resizes it, the bars
// move it.
class TRegionForm : public QWidget {
    Q_OBJECT
public:
    // While true, moves and resizes of any frame update the region dialog. Set once a frame has
    // been placed; cleared when any frame closes.
    static inline bool RegionFrameActive = false;

    explicit TRegionForm(QWidget* parent = nullptr);

    // Places the frame so that its band, in physical desktop pixels, is r.
    void setBandGeometry(const CaptureRegion& r);
    // The band as the window system has the frame now, in physical desktop pixels.
    CaptureRegion bandGeometry() const;
    // The band within the window, in the window's own (logical) pixels.
    QRect bandRect() const;

    // Copies the band's rectangle into the region dialog.
    void Degisti();

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    static constexpr int BarHeight = 41;
    static constexpr int StatusBarHeight = 19;
    // The band's left and right edges.
    static constexpr int EdgeWidth = 4;
    // How near an edge of the window a press resizes rather than moves.
    static constexpr int GripWidth = 8;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void cutOutBand();
    Qt::Edges edgesAt(const QPoint& at) const;
    bool pressAt(const QPoint& at);
};

} // namespace brelo
