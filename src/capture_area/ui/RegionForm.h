#pragma once
#include "recording/CaptureTypes.h"

#include <QWidget>

class QStatusBar;

namespace brelo {

// The drag frame: a window whose middle band shows the desktop beneath it. Moving or resizing
// it writes its outer rectangle (title bar, borders and bars included) into the open region
// dialog.
class TRegionForm : public QWidget {
    Q_OBJECT
public:
    // While true, moves and resizes of any frame update the region dialog. Set once a frame has
    // been placed; cleared when any frame closes.
    static inline bool RegionFrameActive = false;

    explicit TRegionForm(QWidget* parent = nullptr);

    // Places the frame so that its outer rectangle, in physical desktop pixels, is r.
    void setOuterGeometry(const CaptureRegion& r);
    // The outer rectangle as the window system has it now, in physical desktop pixels.
    CaptureRegion outerGeometry() const;

    // Copies the frame's rectangle into the region dialog.
    void Degisti();

    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    static constexpr int BarHeight = 41;
    static constexpr int StatusBarHeight = 19;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void cutOutBand();
};

} // namespace brelo
