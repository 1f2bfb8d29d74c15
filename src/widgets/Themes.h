#pragma once
#include "platform/ColorScheme.h"

#include <QPalette>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace brelo {

class SettingsIni;

// The two looks, by the names the "Theme" choice applies them with.
inline const QString DarkStyleName = QStringLiteral("Windows10 SlateGray");
inline const QString LightStyleName = QStringLiteral("Windows");

// The dark look's edge of a control (check box, radio button, field, button): it stands out from
// the window and the fields by at least 3:1.
inline const QColor DarkControlEdge = QColor(0x9a, 0xa3, 0xae);

// Gives every window of the program the named look at once: the dark one is Fusion with our
// slate-grey palette; the light one is the style and palette the process started with. Other
// names change nothing.
void ApplyStyle(const QString& name);
// The look applied last; the light one until a look is applied.
QString CurrentStyleName();
// The palette of the dark look.
QPalette DarkPalette();
// The palette of the light look, whichever look is applied: for controls that show the
// system's own colours in both looks.
QPalette StandardPalette();

// The Theme submenu of the View menu: the three items' ticks, the stored "Theme" and the look.
// While "Automatic" is chosen, a change of the desktop's colour scheme is followed at once.
class ThemeSelection {
public:
    ThemeSelection(SettingsIni& settings, QWidget* window, QAction* automatic, QAction* dark,
                   QAction* light);
    ~ThemeSelection();

    void Automatic1Click();
    void Dark1Click();
    void Light1Click();
    // Once at start-up, after the captions are set: the stored choice's tick and look.
    void StartupStep();

private:
    void tick(QAction* item);
    void followDesktop(bool on);
    void bringToFront();

    void store(const char* value);

    SettingsIni& m_settings;
    QWidget* m_window;
    QAction* m_automatic;
    QAction* m_dark;
    QAction* m_light;
    std::unique_ptr<platform::ColorSchemeWatch> m_watch;
};

} // namespace brelo
