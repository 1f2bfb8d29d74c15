#pragma once
#include <QComboBox>

namespace brelo {

// A list whose closed box shows a long entry shortened in the middle, where device names differ
// least ("Family 17h … Analog Stereo"), with the whole entry as its tooltip. It asks only for
// the room of a short entry, so a long device name never widens or cuts its neighbours; the
// open list shows every entry whole.
class ElidingComboBox : public QComboBox {
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace brelo
