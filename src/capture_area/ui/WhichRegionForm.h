#pragma once
#include "capture_area/RegionRules.h"
#include "platform/Monitors.h"
#include "store/SettingsIni.h"

#include <QDialog>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;

namespace brelo {

// The region dialog: a rectangle as four numbers relative to a chosen monitor, taken from the
// whole monitor, dragged out with a frame or copied from a window. OK makes it the capture
// region. Created afresh at each opening; keeps nothing between openings.
class TFormWhichRegion : public QDialog {
    Q_OBJECT
public:
    // captureRegion is where OK puts the region; it outlives the dialog.
    TFormWhichRegion(SettingsIni& settings, CaptureRegion& captureRegion, QWidget* parent = nullptr,
                     std::vector<MonitorInfo> monitors = platform::monitorList());
    ~TFormWhichRegion() override;

    // The region dialog that is open now, if any: drag frames and window pickers write into it.
    static TFormWhichRegion* openDialog();

    void ComboBox1Change();
    void Button4Click();
    void Button1Click();
    void Region1Click();
    void Window1Click();
    void Button2Click();
    void Button3Click();

    RegionFields fields() const;
    void setFields(const RegionFields& f);
    void setSize(std::int64_t width, std::int64_t height);
    int selectedMonitor() const;
    // On a Wayland desktop whose screen sharing offers windows, "Window..." was chosen last:
    // the desktop's dialog picks the window at RECORD.
    bool sharedWindow() const { return m_sharedWindow; }
    const std::vector<MonitorInfo>& monitors() const { return m_monitors; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QSpinBox* SpinEdit1 = nullptr; // X
    QSpinBox* SpinEdit2 = nullptr; // Y
    QSpinBox* SpinEdit3 = nullptr; // Width
    QSpinBox* SpinEdit4 = nullptr; // Height
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr; // Select
    QPushButton* Button2 = nullptr; // OK
    QPushButton* Button3 = nullptr; // Cancel
    QPushButton* Button4 = nullptr; // Full Screen
    QMenu* PopupMenu1 = nullptr;
    QAction* Region1 = nullptr;
    QAction* Window1 = nullptr;

    // Shows a drop-down button's menu below it, unless that menu has just been closed by a click
    // on this same button.
    static void ShowButtonMenu(QPushButton* button, QMenu* menu);

    // Closes every open drag frame.
    static void Kapat();

protected:
    void done(int result) override;

private:
    void FormCreate();

    SettingsIni& m_settings;
    CaptureRegion& m_captureRegion;
    std::vector<MonitorInfo> m_monitors;
    bool m_sharedWindow = false;
};

} // namespace brelo
