/*
 * Lets a "Region" radio button open the region dialog on any press, and shows the current region
 * on screen while the pointer is over it. Two event filters do the work, each a child of the
 * button so it lives as long as the button. PressFilter takes mouse presses and activation keys,
 * checks the button and runs the callback; if the dialog ended without OK, it checks again the
 * button that was checked before. ShowRegionDialog reports that ending through g_pressOutcome,
 * which points somewhere only while the callback runs. HoverFilter creates one RegionOutline on
 * the first hover and hides it on leave, hide or press.
 */
#include "capture_area/ui/RegionChoice.h"

#include "capture_area/ui/WhichRegionForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <optional>

namespace brelo {

namespace {

// The radio button of the same group that is checked now, if any.
QAbstractButton* checkedSibling(QRadioButton* choice) {
    // With an explicit button group, the group alone knows which button is checked.
    if (QButtonGroup* group = choice->group())
        return group->checkedButton();
    if (choice->isChecked())
        return choice;
    // Without a group, only auto-exclusive buttons with a parent have siblings that uncheck each
    // other, so nothing else can be in force.
    if (!choice->autoExclusive() || !choice->parentWidget())
        return nullptr;
    // Only direct children count, because Qt makes auto-exclusive buttons exclusive among the
    // children of the same parent.
    for (auto* other : choice->parentWidget()->findChildren<QRadioButton*>(
             QString(), Qt::FindDirectChildrenOnly)) {
        if (other->isChecked() && other->autoExclusive())
            return other;
    }
    return nullptr;
}

// Where ShowRegionDialog reports how it ended while a press on the choice is being handled.
std::optional<bool>* g_pressOutcome = nullptr;

// True only for a fresh Space, Return or Enter press, so holding the key down or pressing
// Ctrl+Space does not open the dialog again.
bool isActivationKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The keypad flag is masked off because Enter on the numeric keypad carries it.
    if (key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
           key->key() == Qt::Key_Enter;
}

class PressFilter : public QObject {
public:
    PressFilter(QRadioButton* choice, std::function<void()> onPress)
        : QObject(choice), m_choice(choice), m_onPress(std::move(onPress)) {}

protected:
    // Each press is consumed here and never reaches the button's own handling, so the dialog opens
    // even when the choice is already selected.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_choice || !m_choice->isEnabled())
            return false;
        const bool press = event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonDblClick;
        if (!press && !isActivationKey(event))
            return false;
        // Read before setChecked, because checking the choice unchecks its exclusive siblings and
        // the earlier choice would be lost.
        QAbstractButton* before = checkedSibling(m_choice);
        m_choice->setChecked(true);
        // The press is taken here: the button must not stay pressed down while the dialog is
        // open, nor act on a release that the dialog took.
        std::optional<bool> accepted;
        // accepted lives on this stack frame, so the pointer is cleared right after the call and a
        // dialog opened at any other time writes nowhere.
        g_pressOutcome = &accepted;
        m_onPress();
        g_pressOutcome = nullptr;
        // accepted stays empty when onPress opened no dialog, and then the choice stays selected.
        // Only an explicit "no OK" restores the sibling. For example, if "Full screen" was checked
        // and the dialog was cancelled, "Full screen" is checked again.
        if (accepted == false && before && before != m_choice)
            before->setChecked(true); // no region chosen: the choice in force before stays
        return true;
    }

private:
    QRadioButton* m_choice;
    std::function<void()> m_onPress;
};

// A frame around a region of the screen that takes no input and no focus.
class RegionOutline : public QWidget {
public:
    static constexpr int Border = 3;
    RegionOutline()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
        setObjectName(QStringLiteral("RegionOutline"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Around rect (logical pixels): the band outside it, never over it.
    void surround(const QRect& rect) {
        // With Border 3 and rect (10, 20, 100×50), the window spans (7, 17, 106×56). The mask
        // removes the inner 100×50 at (3, 3), which leaves a 3-pixel ring that never lies over the
        // recorded area.
        const QRect outer = rect.adjusted(-Border, -Border, Border, Border);
        setGeometry(outer);
        setMask(QRegion(0, 0, outer.width(), outer.height()) -
                QRegion(Border, Border, rect.width(), rect.height()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xe0, 0x1b, 0x24));
    }
};

class HoverFilter : public QObject {
public:
    HoverFilter(QRadioButton* choice, std::function<CaptureRegion()> region)
        : QObject(choice), m_choice(choice), m_region(std::move(region)) {}
    // The outline is a top-level window with no parent, so only this delete removes it; QPointer
    // becomes null if the outline is destroyed elsewhere.
    ~HoverFilter() override { delete m_outline; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_choice)
            return false;
        switch (event->type()) {
        case QEvent::Enter:
            show();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::MouseButtonPress:
            if (m_outline)
                m_outline->hide();
            break;
        default:
            break;
        }
        // Never consumes anything, so presses still reach PressFilter and the button.
        return false;
    }

private:
    void show() {
        const CaptureRegion r = m_region();
        // An empty region, one not yet chosen, draws nothing.
        if (r.Width <= 0 || r.Height <= 0)
            return;
        // The region is in device pixels; windows are placed in logical ones.
        const qreal ratio = m_choice->devicePixelRatioF();
        // For example, with a ratio of 2 the device region (200, 100, 1280×720) becomes the
        // logical rectangle (100, 50, 640×360).
        const QRect logical(qRound(static_cast<qreal>(r.Left) / ratio),
                            qRound(static_cast<qreal>(r.Top) / ratio),
                            qRound(static_cast<qreal>(r.Width) / ratio),
                            qRound(static_cast<qreal>(r.Height) / ratio));
        if (!m_outline)
            m_outline = new RegionOutline;
        m_outline->surround(logical);
        m_outline->show();
    }

    QRadioButton* m_choice;
    std::function<CaptureRegion()> m_region;
    QPointer<RegionOutline> m_outline;
};

} // namespace

void ShowRegionWhileHovered(QRadioButton* choice, std::function<CaptureRegion()> region) {
    choice->installEventFilter(new HoverFilter(choice, std::move(region)));
}

QString RegionSummary(const CaptureRegion& region) {
    if (region.Width <= 0 || region.Height <= 0)
        return {};
    return QStringLiteral("%1\u00D7%2 (%3, %4)")
        .arg(region.Width)
        .arg(region.Height)
        .arg(region.Left)
        .arg(region.Top);
}

void OnRegionChoicePress(QRadioButton* choice, std::function<void()> onPress) {
    choice->installEventFilter(new PressFilter(choice, std::move(onPress)));
}

void ShowRegionDialog(QWidget* parent, SettingsIni& settings, CaptureRegion& captureRegion,
                      bool& sharedWindow) {
    TFormWhichRegion dialog(settings, captureRegion, parent);
    // exec blocks until the dialog closes; PressFilter is still inside m_onPress during that time.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted)
        sharedWindow = dialog.sharedWindow();
    // Set only while a PressFilter press is being handled; an opening from anywhere else reports
    // nothing.
    if (g_pressOutcome)
        *g_pressOutcome = accepted;
}

} // namespace brelo
