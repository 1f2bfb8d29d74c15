#pragma once
#include "platform/TopLevelWindows.h"

#include <QTimer>
#include <QWidget>

class QAction;
class QMenu;
class QTableWidget;

namespace brelo {

// The window picker: the desktop's visible top-level windows with title, program icon and
// rectangle. Selecting a row copies its rectangle into the open region dialog.
class TWindowForm : public QWidget {
    Q_OBJECT
public:
    enum Column { Title, Filename, Left, Top, Width, Height, Handle, ColumnCount };

    explicit TWindowForm(QWidget* parent = nullptr);

    void RefreshWindows();
    void TimerGetProcessInfoTimer();
    void ListView1SelectItem(int row);
    void ListView1DblClick();
    void Select1Click();

    QTableWidget* ListView1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Select1 = nullptr;
    QTimer TimerGetProcessInfo;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    bool m_filled = false;
};

} // namespace brelo
