#pragma once
#include <QLabel>
#include <QMouseEvent>
#include <functional>

namespace brelo {

// A web link: underlined, in the look's link colour, grey while pressed; clicked runs when the
// press is released over it. The colours are roles of the palette, so that a change of theme
// reaches them.
class LinkLabel : public QLabel {
public:
    explicit LinkLabel(QWidget* parent = nullptr) : QLabel(parent) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        setForegroundRole(QPalette::Link);
        setCursor(Qt::PointingHandCursor);
    }
    // Sets the font, underlined.
    void setLinkFont(QFont f) {
        f.setUnderline(true);
        setFont(f);
    }
    std::function<void()> clicked;

protected:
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
