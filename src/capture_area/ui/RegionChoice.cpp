#include "capture_area/ui/RegionChoice.h"

#include "capture_area/ui/WhichRegionForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <optional>

namespace brelo {

namespace {

// The radio button of the same group that is checked now, if any.
QAbstractButton* checkedSibling(QRadioButton* choice) {
    if (QButtonGroup* group = choice->group())
        return group->checkedButton();
    if (choice->isChecked())
        return choice;
    if (!choice->autoExclusive() || !choice->parentWidget())
        return nullptr;
    for (auto* other : choice->parentWidget()->findChildren<QRadioButton*>(
             QString(), Qt::FindDirectChildrenOnly)) {
        if (other->isChecked() && other->autoExclusive())
            return other;
    }
    return nullptr;
}

// Where ShowRegionDialog reports how it ended while a press on the choice is being handled.
std::optional<bool>* g_pressOutcome = nullptr;

bool isActivationKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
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
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_choice || !m_choice->isEnabled())
            return false;
        const bool press = event->type() == QEvent::MouseButtonPress ||
                           event->type() == QEvent::MouseButtonDblClick;
        if (!press && !isActivationKey(event))
            return false;
        QAbstractButton* before = checkedSibling(m_choice);
        m_choice->setChecked(true);
        // The press is taken here: the button must not stay pressed down while the dialog is
        // open, nor act on a release that the dialog took.
        std::optional<bool> accepted;
        g_pressOutcome = &accepted;
        m_onPress();
        g_pressOutcome = nullptr;
        if (accepted == false && before && before != m_choice)
            before->setChecked(true); // no region chosen: the choice in force before stays
        return true;
    }

private:
    QRadioButton* m_choice;
    std::function<void()> m_onPress;
};

} // namespace

void OnRegionChoicePress(QRadioButton* choice, std::function<void()> onPress) {
    choice->installEventFilter(new PressFilter(choice, std::move(onPress)));
}

void ShowRegionDialog(QWidget* parent, SettingsIni& settings, CaptureRegion& captureRegion) {
    TFormWhichRegion dialog(settings, captureRegion, parent);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (g_pressOutcome)
        *g_pressOutcome = accepted;
}

} // namespace brelo
