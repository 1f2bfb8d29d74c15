#include "capture_area/ui/RegionChoice.h"

#include "capture_area/ui/WhichRegionForm.h"

#include <QEvent>
#include <QRadioButton>

namespace brelo {

namespace {

class PressFilter : public QObject {
public:
    PressFilter(QRadioButton* choice, std::function<void()> onPress)
        : QObject(choice), m_choice(choice), m_onPress(std::move(onPress)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_choice || !m_choice->isEnabled() ||
            (event->type() != QEvent::MouseButtonPress &&
             event->type() != QEvent::MouseButtonDblClick))
            return false;
        m_choice->setChecked(true);
        // The press is taken here: the button must not stay pressed down while the dialog is
        // open, nor act on a release that the dialog took.
        m_onPress();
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
    dialog.exec();
}

} // namespace brelo
