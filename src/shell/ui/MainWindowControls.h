#pragma once
#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace brelo {

class LinkLabel;
class MicrophoneMeter;

// The main window's controls that the features work through, as the window hands them to the
// composition root once it has built them. Named as the window's designers know them.
struct MainWindowControls {
    QPushButton* ButtonRecord;
    QPushButton* ButtonStop;
    QPushButton* ButtonPause;
    QRadioButton* RadioButtonCustom;
    QCheckBox* CheckBoxSystemAudio;
    QComboBox* ComboBox2;
    QLineEdit* Edit1;
    QComboBox* ComboBox1;
    QPushButton* ButtonBrowse;
    LinkLabel* Label3;
    QAction* RefreshDevices1;
    QAction* RefreshHardwareEncodings1;
    QAction* Exit1;
    QAction* Automatic1;
    QAction* Dark1;
    QAction* Light1;
    QAction* ChangeHotkey1;
    QAction* MinimizetoSystemTray1;
    QAction* Minimizewhenrecordingstarts1;
    QAction* Restorewhenrecordingiscomplete1;
    QAction* Nomousepointer1;
    QAction* Drawmousepointer1;
    QAction* Highlightmousepointer1;
    QAction* Softwareencoding1;
    std::array<QAction*, 6> HardwareItems; // in candidate order
    QAction* ResettoDefaults1;
    QAction* Help2;
    QAction* Language1;
    QAction* SendFeedback1;
    QAction* About1;
    QMenu* File1;
    QMenu* Settings1;
    QLabel* LabelProgress;
    LinkLabel* LabelLastRecording; // the file saved last, after saving
    LinkLabel* LabelOpenFolder;    // its folder
    MicrophoneMeter* MicrophoneLevel;
};

} // namespace brelo
