#pragma once
#include "recording/CaptureTypes.h"

#include <QObject>

class QAction;
class QWidget;

namespace brelo {

class SettingsIni;
class TrayWindowState;

// The "Settings" menu's choices of how a recording treats the pointer and the window: the three
// pointer items, "Minimize to System Tray", "Minimize when recording starts" and "Restore when
// recording is complete". It restores them at start-up and stores each click.
class WindowOptions : public QObject {
    Q_OBJECT
public:
    struct Items {
        QAction* noPointer;
        QAction* drawPointer;
        QAction* highlightPointer;
        QAction* minimizeToTray;
        QAction* minimizeOnRecord;
        QAction* restoreWhenComplete;
    };
    WindowOptions(Items items, TrayWindowState& tray, SettingsIni& settings, QWidget* window);

    // Start-up: the stored ticks; nothing is written.
    void restore();

    PointerOption pointer() const;
    bool minimiseOnRecord() const;
    bool restoreWhenComplete() const;

private:
    void Minimizewhenrecordingstarts1Click();
    void followMinimise(bool on);

    Items m_items;
    TrayWindowState& m_tray;
    SettingsIni& m_settings;
    QWidget* m_window;
};

} // namespace brelo
