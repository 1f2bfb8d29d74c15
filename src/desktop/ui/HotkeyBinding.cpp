#include "desktop/ui/HotkeyBinding.h"

#include "desktop/HotkeyRules.h"
#include "desktop/ui/FormHotkey.h"
#include "store/SettingsKeys.h"
#include "widgets/MessageDialogs.h"

#include <QKeySequence>

namespace brelo {

HotkeyBinding::HotkeyBinding(SettingsIni& settings, QWidget* window, Actions actions)
    : QObject(window), m_settings(settings), m_window(window), m_actions(std::move(actions)) {}

HotkeyBinding::~HotkeyBinding() = default;

void HotkeyBinding::KayitliHotKeyOku() {
    const std::string stored = ReadSetting(m_settings, Setting::HotkeyChar);
    m_character = QChar::fromLatin1(StoredHotkeyCharacter(stored, DefaultHotkeyCharacter));
}

void HotkeyBinding::registerHotkey() {
    KayitliHotKeyOku();
    m_hotkey = platform::createGlobalHotkey([this] { m_actions.pressed(); });
    // A combination another program holds gives no hotkey in this run; RECORD and STOP still
    // work with the mouse.
    m_status = m_hotkey->registerHotkey(m_character.toLatin1());
}

void HotkeyBinding::release() {
    m_hotkey.reset();
}

QString HotkeyBinding::label() const {
    return QString::fromStdString(HotkeyLabelText(m_character.toLatin1()));
}

QString HotkeyBinding::nativeText() const {
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier,
                                        Qt::Key(m_character.toUpper().unicode())))
        .toString(QKeySequence::NativeText);
}

void HotkeyBinding::ChangeHotkey1Click() {
    if (m_form) {
        m_form->raise();
        m_form->activateWindow();
        return;
    }
    auto* form = new TFormHotkey(
        m_character, [this](QChar character) { chosen(character); }, m_window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    m_form = form;
    form->show();
}

void HotkeyBinding::chosen(QChar character) {
    StoreChoice(m_window, m_settings, Setting::HotkeyChar, QString(character));
    m_actions.restartWanted();
}

} // namespace brelo
