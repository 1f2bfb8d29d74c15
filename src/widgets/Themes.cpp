#include "widgets/Themes.h"

#include "store/SettingsKeys.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace brelo {

namespace {

// What the process started with, taken before any look is applied.
struct StartingLook {
    QString styleName;
    QPalette palette;
};

const StartingLook& startingLook() {
    static const StartingLook look{QApplication::style()->name(), QApplication::palette()};
    return look;
}

// WCAG's contrast ratio of two colours.
double contrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The keyboard focus in the look's highlight colour, made darker on a light look and lighter on
// a dark one until it stands out from the window, the fields and the buttons by 3:1 and more.
QColor focusColour(const QPalette& palette) {
    const QColor surfaces[] = {palette.color(QPalette::Window), palette.color(QPalette::Base),
                               palette.color(QPalette::Button)};
    const bool darkLook = surfaces[0].lightness() < 128;
    QColor c = palette.color(QPalette::Active, QPalette::Highlight);
    for (int step = 0; step < 24; ++step) {
        bool standsOut = true;
        for (const QColor& surface : surfaces)
            standsOut = standsOut && contrastRatio(c, surface) >= 3.4;
        if (standsOut)
            break;
        c = darkLook ? c.lighter(112) : c.darker(112);
    }
    return c;
}

QString& currentName() {
    static QString name = LightStyleName;
    return name;
}

// Both looks: a style with what the program needs of every style. Right to left, the toolkit's
// styles put a push button's icon on the right of the centred label but draw its caption against
// the button's left border, away from the icon; here the caption stands just left of the icon.
class ProgramStyle : public QProxyStyle {
public:
    explicit ProgramStyle(QStyle* base) : QProxyStyle(base) {}

    // A lone Alt takes the keyboard to the menu bar, as on other desktops.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    // The keyboard focus as a frame two pixels wide that stands out in either look: the
    // toolkit's own is a faint line, and some controls draw none at all.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) {
            focusFrame(painter, option->rect, option->palette);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        drawEdge(element, option, painter);
        const bool framed = element == PE_FrameLineEdit || element == PE_PanelButtonCommand;
        if (framed && (option->state & State_HasFocus))
            focusFrame(painter, option->rect, option->palette);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control != CC_ComboBox && control != CC_SpinBox)
            return;
        drawEdge(option->rect, painter);
        if (option->state & State_HasFocus)
            focusFrame(painter, option->rect, option->palette);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButtonLabel && button && button->direction == Qt::RightToLeft &&
            !button->icon.isNull() && !button->text.isEmpty() &&
            !(button->features & QStyleOptionButton::HasMenu)) {
            drawRightToLeftLabel(*button, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

protected:
    // A look's own edge around a control, drawn under the focus frame.
    virtual void drawEdge(PrimitiveElement, const QStyleOption*, QPainter*) const {}
    virtual void drawEdge(const QRect&, QPainter*) const {}

private:
    static void focusFrame(QPainter* painter, const QRect& rect, const QPalette& palette) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(focusColour(palette), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 2, 2);
        painter->restore();
    }

    void drawRightToLeftLabel(const QStyleOptionButton& b, QPainter* painter,
                              const QWidget* widget) const {
        const bool enabled = b.state & State_Enabled;
        QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
        if (enabled && (b.state & State_HasFocus))
            mode = QIcon::Active;
        const QPixmap pixmap = b.icon.pixmap(b.iconSize, painter->device()->devicePixelRatio(),
                                             mode, (b.state & State_On) ? QIcon::On : QIcon::Off);
        const QSize icon = pixmap.deviceIndependentSize().toSize();
        int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, &b, widget))
            flags |= Qt::TextHideMnemonic;
        // The room QPushButton's size hint leaves between icon and caption.
        constexpr int Spacing = 4;
        const int textWidth = b.fontMetrics.boundingRect(b.rect, flags, b.text).width();
        QRect label(0, b.rect.y(), textWidth + Spacing + icon.width(), b.rect.height());
        label.moveLeft(b.rect.x() + (b.rect.width() - label.width()) / 2);
        if (b.state & (State_On | State_Sunken))
            label.translate(proxy()->pixelMetric(PM_ButtonShiftHorizontal, &b, widget),
                            proxy()->pixelMetric(PM_ButtonShiftVertical, &b, widget));
        const QRect iconRect(label.right() + 1 - icon.width(),
                             label.y() + (label.height() - icon.height()) / 2, icon.width(),
                             icon.height());
        painter->drawPixmap(iconRect, pixmap);
        // Absolute: a right alignment would be mirrored to the left once more.
        proxy()->drawItemText(painter, QRect(label.x(), label.y(), textWidth, label.height()),
                              flags | Qt::AlignRight | Qt::AlignAbsolute, b.palette, enabled,
                              b.text, QPalette::ButtonText);
    }
};

// Fusion draws the edges of check boxes, radio buttons, fields and buttons a shade darker than
// the window: on the dark palette that is about 1.3:1, too faint to find a control by. The dark
// look draws those edges once more in a grey that stands out from the window and the fields
// (over 4:1).
class DarkLookStyle : public ProgramStyle {
public:
    DarkLookStyle() : ProgramStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

protected:
    void drawEdge(PrimitiveElement element, const QStyleOption* option,
                  QPainter* painter) const override {
        switch (element) {
        case PE_IndicatorCheckBox:
        case PE_FrameLineEdit:
        case PE_PanelButtonCommand:
            outline(painter, option->rect, 2);
            break;
        case PE_IndicatorRadioButton:
            outline(painter, option->rect, -1);
            break;
        default:
            break;
        }
    }
    void drawEdge(const QRect& rect, QPainter* painter) const override {
        outline(painter, rect, 2);
    }

private:
    // radius -1: a circle.
    static void outline(QPainter* painter, const QRect& rect, qreal radius) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(DarkControlEdge, 1));
        painter->setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (radius < 0)
            painter->drawEllipse(r);
        else
            painter->drawRoundedRect(r, radius, radius);
        painter->restore();
    }
};

} // namespace

QPalette DarkPalette() {
    // Slate grey: light text on mid-dark surfaces, fields a step darker than the window, and
    // disabled text dimmed but still readable on both.
    const QColor window(0x3a, 0x40, 0x48);
    const QColor base(0x2a, 0x2f, 0x35);
    const QColor text(0xe8, 0xea, 0xed);
    const QColor dimmed(0x8c, 0x93, 0x9c);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x39, 0x40));
    p.setColor(QPalette::ToolTipBase, QColor(0x4a, 0x51, 0x5a));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x44, 0x4b, 0x54));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
    p.setColor(QPalette::Light, QColor(0x58, 0x60, 0x6a));
    p.setColor(QPalette::Midlight, QColor(0x4c, 0x53, 0x5c));
    p.setColor(QPalette::Mid, QColor(0x30, 0x35, 0x3b));
    p.setColor(QPalette::Dark, QColor(0x22, 0x26, 0x2b));
    p.setColor(QPalette::Shadow, QColor(0x14, 0x16, 0x19));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6a, 0xa8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x7c, 0xb8, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xc0, 0x9c, 0xff));
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4a, 0x51, 0x5a));
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    return p;
}

QPalette StandardPalette() {
    return startingLook().palette;
}

void ApplyStyle(const QString& name) {
    const StartingLook& start = startingLook();
    if (name == DarkStyleName) {
        QApplication::setStyle(new DarkLookStyle);
        QApplication::setPalette(DarkPalette());
    } else if (name == LightStyleName) {
        QApplication::setStyle(new ProgramStyle(QStyleFactory::create(start.styleName)));
        QApplication::setPalette(start.palette);
    } else {
        return;
    }
    currentName() = name;
}

QString CurrentStyleName() {
    return currentName();
}

ThemeSelection::ThemeSelection(SettingsIni& settings, QWidget* window, QAction* automatic,
                               QAction* dark, QAction* light)
    : m_settings(settings), m_window(window), m_automatic(automatic), m_dark(dark), m_light(light) {
    startingLook(); // before any look is applied
    for (QAction* item : {m_automatic, m_dark, m_light})
        item->setCheckable(true);
    QObject::connect(m_automatic, &QAction::triggered, m_window, [this] { Automatic1Click(); });
    QObject::connect(m_dark, &QAction::triggered, m_window, [this] { Dark1Click(); });
    QObject::connect(m_light, &QAction::triggered, m_window, [this] { Light1Click(); });
}

ThemeSelection::~ThemeSelection() = default;

void ThemeSelection::tick(QAction* item) {
    for (QAction* a : {m_automatic, m_dark, m_light})
        a->setChecked(a == item);
}

void ThemeSelection::followDesktop(bool on) {
    if (!on) {
        m_watch.reset();
        return;
    }
    if (!m_watch)
        m_watch = platform::watchColorScheme(
            [](bool dark) { ApplyStyle(dark ? DarkStyleName : LightStyleName); });
}

void ThemeSelection::store(const char* value) {
    StoreChoice(m_window, m_settings, Setting::Theme, QString::fromLatin1(value));
}

void ThemeSelection::bringToFront() {
    m_window->raise();
    m_window->activateWindow();
}

void ThemeSelection::Dark1Click() {
    tick(m_dark);
    followDesktop(false);
    store("Dark");
    ApplyStyle(DarkStyleName);
    bringToFront();
}

void ThemeSelection::Light1Click() {
    tick(m_light);
    followDesktop(false);
    store("Light");
    ApplyStyle(LightStyleName);
    bringToFront();
}

void ThemeSelection::Automatic1Click() {
    tick(m_automatic);
    store("Auto");
    ApplyStyle(platform::AppsUseDarkTheme() ? DarkStyleName : LightStyleName);
    followDesktop(true);
    QCoreApplication::processEvents();
    bringToFront();
}

void ThemeSelection::StartupStep() {
    bool dark = false;
    const bool stored = SettingStored(m_settings, Setting::Theme);
    const std::string value = ReadSetting(m_settings, Setting::Theme);
    if (!stored || value == "Auto") {
        // Nothing is written: without a stored choice the desktop decides at every start.
        dark = platform::AppsUseDarkTheme();
        tick(m_automatic);
        followDesktop(true);
    } else if (value == "Dark") {
        dark = true;
        tick(m_dark);
    } else if (value == "Light") {
        tick(m_light);
    } else {
        tick(nullptr); // an unknown word: the standard look until the user picks an item
    }
    if (!dark) {
        ApplyStyle(LightStyleName);
        return;
    }
    ApplyStyle(DarkStyleName);
    QCoreApplication::processEvents();
    bringToFront();
}

} // namespace brelo
