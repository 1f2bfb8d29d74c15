#pragma once
#include "desktop/ui/FormHotkey.h"
#include "platform/GlobalHotkey.h"

#include <QChar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QShortcut;
class QWidget;

namespace brelo {

class SettingsIni;

// The global Ctrl+Alt hotkey: it reads the stored character, holds the combination for this run,
// offers the dialog that changes it, and stores the new character. A new combination takes
// effect in the next instance, so choosing one asks for a restart.
class HotkeyBinding : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> pressed;       // the combination was pressed
        std::function<void()> restartWanted; // a new character has been stored
        std::function<void()> pausePressed;  // the second combination was pressed
    };
    HotkeyBinding(SettingsIni& settings, QWidget* window, Actions actions);
    ~HotkeyBinding() override;

    // Reads the stored character and registers the combination; another program may hold it.
    void registerHotkey();
    // Lets go of the combination, so that another instance can register it.
    void release();

    void ChangeHotkey1Click();

    QChar character() const { return m_character; }
    platform::HotkeyStatus status() const { return m_status; }
    // "(Ctrl + Alt + X)", behind the RECORD and STOP captions.
    QString label() const;
    // "Ctrl+Alt+X" as this desktop writes key combinations.
    QString nativeText() const;
    // The second combination, which pauses and resumes, as this desktop writes it.
    QString pauseNativeText() const;
    QChar pauseCharacter() const { return m_pauseCharacter; }
    TFormHotkey* form() const { return m_form; }

private:
    // Reads the stored hotkey character.
    void KayitliHotKeyOku();
    void chosen(QChar character, QChar pauseCharacter);
    QShortcut* windowShortcut(QChar character, std::function<void()> pressed);

    SettingsIni& m_settings;
    QWidget* m_window;
    Actions m_actions;
    std::unique_ptr<platform::GlobalHotkey> m_hotkey;
    std::unique_ptr<platform::GlobalHotkey> m_pauseHotkey;
    platform::HotkeyStatus m_status = platform::HotkeyStatus::Unavailable;
    QChar m_character = QLatin1Char('V');
    QChar m_pauseCharacter = QLatin1Char('P');
    QPointer<TFormHotkey> m_form;
    // The combinations within the program's windows, where the desktop has no global ones.
    std::vector<QPointer<QShortcut>> m_shortcuts;
};

} // namespace brelo
