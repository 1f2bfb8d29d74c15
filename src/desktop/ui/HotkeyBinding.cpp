/*
 * Binds the stored Ctrl+Alt characters to the program's actions. registerHotkey reads both
 * characters from the settings, falling back to the defaults, and asks the platform for a global
 * hotkey for each. Where the platform answers WindowOnly, an application-wide shortcut on the
 * window handles that key instead. release drops every hotkey and shortcut, so registering again
 * replaces the earlier set. Only one change dialog is open at a time; its choice is written to the
 * settings and a restart is requested.
 */
#include "desktop/ui/HotkeyBinding.h"

#include "desktop/HotkeyRules.h"
#include "desktop/ui/FormHotkey.h"
#include "localisation/QtTranslate.h"
#include "store/SettingsKeys.h"
#include "widgets/MessageDialogs.h"

#include <QKeySequence>
#include <QShortcut>

namespace brelo {

HotkeyBinding::HotkeyBinding(SettingsIni& settings, QWidget* window, Actions actions)
    : QObject(window), m_settings(settings), m_window(window), m_actions(std::move(actions)) {}

HotkeyBinding::~HotkeyBinding() = default;

void HotkeyBinding::KayitliHotKeyOku() {
    const std::string stored = ReadSetting(m_settings, Setting::HotkeyChar);
    // For example, a stored " r " gives 'R', while "R5", "#" or an empty value gives 'V'.
    m_character = QChar::fromLatin1(StoredHotkeyCharacter(stored, DefaultHotkeyCharacter));
    m_pauseCharacter = QChar::fromLatin1(StoredHotkeyCharacter(
        ReadSetting(m_settings, Setting::PauseHotkeyChar), DefaultPauseHotkeyCharacter));
}

void HotkeyBinding::registerHotkey() {
    // Without this, a second call would keep the old registrations and add a second set of
    // shortcuts.
    release();
    KayitliHotKeyOku();
    m_hotkey = platform::createGlobalHotkey([this] { m_actions.pressed(); });
    m_hotkey->setDescription(
        (TranslateQ("RECORD") + " / " + TranslateQ("STOP") + " " + label()).toStdString());
    // A combination another program holds gives no hotkey in this run; RECORD and STOP still
    // work with the mouse.
    m_status = m_hotkey->registerHotkey(m_character.toLatin1());
    if (m_status == platform::HotkeyStatus::WindowOnly)
        m_shortcuts.push_back(windowShortcut(m_character, [this] { m_actions.pressed(); }));
    // The second key only where it differs from the first (a file edited by hand).
    if (m_pauseCharacter != m_character && m_actions.pausePressed) {
        // The lambdas capture this; they go with the hotkey objects, which release() or the
        // destructor resets.
        m_pauseHotkey = platform::createGlobalHotkey([this] { m_actions.pausePressed(); });
        m_pauseHotkey->setDescription(
            (TranslateQ("Pause") + " / " + TranslateQ("Resume")).toStdString());
        if (m_pauseHotkey->registerHotkey(m_pauseCharacter.toLatin1()) ==
            platform::HotkeyStatus::WindowOnly)
            m_shortcuts.push_back(
                windowShortcut(m_pauseCharacter, [this] { m_actions.pausePressed(); }));
    }
}

QShortcut* HotkeyBinding::windowShortcut(QChar character, std::function<void()> pressed) {
    // Where the desktop gives no program a key of its own, the combination works while any of
    // this program's windows has the focus; a key held down counts once, as the global one.
    auto* shortcut =
        new QShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier,
                                                   Qt::Key(character.toUpper().unicode()))),
                      m_window);
    shortcut->setContext(Qt::ApplicationShortcut);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, std::move(pressed));
    return shortcut;
}

void HotkeyBinding::release() {
    m_hotkey.reset();
    m_pauseHotkey.reset();
    // A shortcut already deleted with m_window reads as null here, and deleting null does nothing.
    for (const QPointer<QShortcut>& shortcut : m_shortcuts)
        delete shortcut.data();
    m_shortcuts.clear();
}

QString HotkeyBinding::label() const {
    return QString::fromStdString(HotkeyLabelText(m_character.toLatin1()));
}

namespace {

QString nativeCombination(QChar character) {
    // Qt::Key codes for letters are the upper-case character codes, so 'v' must become 'V' to name
    // Key_V.
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier,
                                        Qt::Key(character.toUpper().unicode())))
        .toString(QKeySequence::NativeText);
}

} // namespace

QString HotkeyBinding::nativeText() const {
    return nativeCombination(m_character);
}

QString HotkeyBinding::pauseNativeText() const {
    return nativeCombination(m_pauseCharacter);
}

void HotkeyBinding::ChangeHotkey1Click() {
    // An open dialog is brought forward rather than a second one opened.
    if (m_form) {
        m_form->raise();
        m_form->activateWindow();
        return;
    }
    auto* form = new TFormHotkey(
        m_character, m_pauseCharacter,
        [this](QChar character, QChar pauseCharacter) { chosen(character, pauseCharacter); },
        m_window);
    // Closing the dialog by OK, Cancel or its close box frees it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    m_form = form;
    form->show();
}

void HotkeyBinding::chosen(QChar character, QChar pauseCharacter) {
    StoreChoice(m_window, m_settings, Setting::HotkeyChar, QString(character));
    StoreChoice(m_window, m_settings, Setting::PauseHotkeyChar, QString(pauseCharacter));
    // Nothing is registered again here; the stored keys take effect when the restarted program
    // calls registerHotkey.
    m_actions.restartWanted();
}

} // namespace brelo
