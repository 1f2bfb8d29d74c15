#pragma once
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <functional>

namespace brelo {

// A web link: underlined, in the look's link colour, grey while pressed; clicked runs when the
// press is released over it, or on Space or Return once Tab has reached it. The colours are
// roles of the palette, so that a change of theme reaches them.
class LinkLabel : public QLabel {
public:
    explicit LinkLabel(QWidget* parent = nullptr) : QLabel(parent) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        setForegroundRole(QPalette::Link);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Sets the font, underlined.
    void setLinkFont(QFont f) {
        f.setUnderline(true);
        setFont(f);
    }
    std::function<void()> clicked;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const bool activates =
            e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (activates && !e->isAutoRepeat() && clicked) {
            clicked();
            return;
        }
        QLabel::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        if (!hasFocus())
            return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(backgroundRole());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
    void mousePressEvent(QMouseEvent* e) override {
        setForegroundRole(QPalette::Mid);
        QLabel::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        setForegroundRole(QPalette::Link);
        if (rect().contains(e->position().toPoint()) && clicked)
            clicked();
        QLabel::mouseReleaseEvent(e);
    }
};

} // namespace brelo
