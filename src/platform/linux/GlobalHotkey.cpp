#include "platform/GlobalHotkey.h"

#include "platform/linux/PortalRequest.h"
#include "platform/linux/XcbConnection.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <algorithm>
#include <vector>

namespace brelo::platform {
namespace {

// One entry of the shortcuts portal's list: its name and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace
} // namespace brelo::platform

Q_DECLARE_METATYPE(brelo::platform::PortalShortcut)

namespace brelo::platform {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace brelo::platform

namespace brelo::platform {

namespace {

using Keysym = std::uint32_t;

constexpr Keysym KeysymNumLock = 0xff7f;
constexpr Keysym KeysymScrollLock = 0xff14;
constexpr Keysym KeysymAltLeft = 0xffe9;
constexpr Keysym KeysymAltRight = 0xffea;
constexpr std::uint8_t ErrorBadAccess = 10;

// The keyboard's keysym table: which keycodes carry which symbols.
class KeyboardMap {
public:
    explicit KeyboardMap(xcb_connection_t* c) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        m_first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        m_reply.reset(xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, m_first, static_cast<std::uint8_t>(count)), nullptr));
        if (!m_reply)
            return;
        m_perCode = m_reply->keysyms_per_keycode;
        m_syms = xcb_get_keyboard_mapping_keysyms(m_reply.get());
        m_total = xcb_get_keyboard_mapping_keysyms_length(m_reply.get());
    }

    // The keycodes whose first group has sym as its plain or its shifted symbol.
    std::vector<xcb_keycode_t> keycodesOf(Keysym sym) const {
        std::vector<xcb_keycode_t> codes;
        if (m_perCode == 0)
            return codes;
        const int levels = m_perCode < 2 ? m_perCode : 2;
        for (int i = 0; i + m_perCode <= m_total; i += m_perCode) {
            for (int level = 0; level < levels; ++level) {
                if (m_syms[i + level] == sym) {
                    codes.push_back(static_cast<xcb_keycode_t>(m_first + i / m_perCode));
                    break;
                }
            }
        }
        return codes;
    }

private:
    XcbReply<xcb_get_keyboard_mapping_reply_t> m_reply;
    xcb_keycode_t m_first = 0;
    int m_perCode = 0;
    const xcb_keysym_t* m_syms = nullptr;
    int m_total = 0;
};

// The modifier bit that the keys carrying one of syms set; 0 when no modifier holds them.
std::uint16_t modifierMaskOf(xcb_connection_t* c, const KeyboardMap& keys,
                             std::initializer_list<Keysym> syms) {
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!reply)
        return 0;
    const xcb_keycode_t* table = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    for (Keysym sym : syms) {
        for (xcb_keycode_t code : keys.keycodesOf(sym)) {
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int k = 0; k < perModifier; ++k) {
                    if (table[modifier * perModifier + k] == code)
                        return static_cast<std::uint16_t>(1u << modifier);
                }
            }
        }
    }
    return 0;
}

// Grabs the key on the root window through a connection of its own, so that the toolkit's
// connection and its event handling are left alone. Lock keys change the modifier state of a key
// event, so the combination is grabbed once for every state of Caps Lock, Num Lock and Scroll
// Lock.
class XcbGlobalHotkey : public GlobalHotkey {
public:
    explicit XcbGlobalHotkey(std::function<void()> pressed) : m_pressed(std::move(pressed)) {
        if (!m_x.valid())
            return;
        m_connection = m_x.get();
        m_root = m_x.root();
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                       QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }

    ~XcbGlobalHotkey() override {
        m_notifier.reset();
        unregisterHotkey();
    }

    HotkeyStatus registerHotkey(char key) override {
        unregisterHotkey();
        if (!m_connection)
            return HotkeyStatus::Unavailable;
        const KeyboardMap keys(m_connection);
        // The key that types the character: its plain symbol is the lower-case letter.
        const Keysym plain =
            (key >= 'A' && key <= 'Z') ? static_cast<Keysym>(key - 'A' + 'a') : Keysym(key);
        std::vector<xcb_keycode_t> codes = keys.keycodesOf(plain);
        if (codes.empty())
            codes = keys.keycodesOf(static_cast<Keysym>(key));
        if (codes.empty())
            return HotkeyStatus::Unavailable;
        m_keycode = codes.front();

        std::uint16_t alt = modifierMaskOf(m_connection, keys, {KeysymAltLeft, KeysymAltRight});
        if (alt == 0)
            alt = XCB_MOD_MASK_1;
        const auto ctrlAlt = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | alt);
        const std::uint16_t locks[] = {
            static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK),
            modifierMaskOf(m_connection, keys, {KeysymNumLock}),
            modifierMaskOf(m_connection, keys, {KeysymScrollLock}),
        };
        std::vector<std::uint16_t> variants;
        for (unsigned subset = 0; subset < 8; ++subset) {
            std::uint16_t mask = ctrlAlt;
            for (unsigned i = 0; i < 3; ++i) {
                if (subset & (1u << i))
                    mask = static_cast<std::uint16_t>(mask | locks[i]);
            }
            if (std::find(variants.begin(), variants.end(), mask) == variants.end())
                variants.push_back(mask);
        }

        std::vector<xcb_void_cookie_t> cookies;
        for (std::uint16_t mask : variants)
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, mask, m_keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        HotkeyStatus status = HotkeyStatus::Registered;
        for (xcb_void_cookie_t cookie : cookies) {
            XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
            if (error && status == HotkeyStatus::Registered)
                status = error->error_code == ErrorBadAccess ? HotkeyStatus::InUse
                                                             : HotkeyStatus::Unavailable;
        }
        m_grabbed = variants;
        if (status != HotkeyStatus::Registered)
            unregisterHotkey(); // all or nothing, as one registration
        // Waiting for the replies may have read events that the socket will not announce again.
        readEvents();
        return status;
    }

    void unregisterHotkey() override {
        if (!m_connection || m_grabbed.empty())
            return;
        // Only this connection's own grabs go; another program's grab of the same keys stays.
        for (std::uint16_t mask : m_grabbed)
            xcb_ungrab_key(m_connection, m_keycode, m_root, mask);
        xcb_flush(m_connection);
        m_grabbed.clear();
    }

private:
    void readEvents() {
        if (!m_connection)
            return;
        int presses = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
                if (key->detail == m_keycode && !m_grabbed.empty()) {
                    if (type == XCB_KEY_RELEASE) {
                        m_releaseTime = key->time;
                        m_released = true;
                    } else if (!(m_released && key->time == m_releaseTime)) {
                        // Auto-repeat sends a release and a press of the same moment.
                        ++presses;
                        m_released = false;
                    }
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection))
            m_notifier->setEnabled(false);
        // Handled after reading, so that a handler that runs the event loop finds no half-read
        // queue.
        for (int i = 0; i < presses; ++i)
            m_pressed();
    }

    std::function<void()> m_pressed;
    XcbConnection m_x;
    xcb_connection_t* m_connection = nullptr; // while the display is reached
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
    xcb_keycode_t m_keycode = 0;
    std::vector<std::uint16_t> m_grabbed;
    xcb_timestamp_t m_releaseTime = 0;
    bool m_released = false;
};

const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// Binding may ask the user in a dialog of the desktop's.
constexpr int BindAnswerMs = 120000;

// A Wayland desktop's own shortcut, bound through its global shortcuts portal in a session that
// lasts as long as the registration; the portal's Activated signal is the press.
class PortalGlobalHotkey : public QObject, public GlobalHotkey {
    Q_OBJECT
public:
    explicit PortalGlobalHotkey(std::function<void()> pressed) : m_pressed(std::move(pressed)) {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
    }
    ~PortalGlobalHotkey() override { unregisterHotkey(); }

    void setDescription(const std::string& description) override {
        m_description = QString::fromStdString(description);
    }

    HotkeyStatus registerHotkey(char key) override {
        unregisterHotkey();
        if (!portal::property(ShortcutsInterface, QStringLiteral("version")).isValid())
            return HotkeyStatus::WindowOnly;
        QString error;
        portal::Answer created;
        const QString token = QStringLiteral("brelo%1").arg(QRandomGenerator::global()->generate());
        if (!portal::call(ShortcutsInterface, QStringLiteral("CreateSession"), {},
                          {{QStringLiteral("session_handle_token"), token}}, created,
                          portal::CallMs, &error) ||
            created.code != 0)
            return HotkeyStatus::WindowOnly;
        m_session = created.results.value(QStringLiteral("session_handle")).toString();
        m_id = QStringLiteral("brelo-") + QChar::fromLatin1(key).toLower();
        // The trigger as the shortcuts' own notation writes it ("CTRL+ALT+v").
        const QList<PortalShortcut> shortcuts{
            {m_id,
             {{QStringLiteral("description"), m_description},
              {QStringLiteral("preferred_trigger"),
               QStringLiteral("CTRL+ALT+") + QChar::fromLatin1(key).toLower()}}}};
        portal::Answer bound;
        QDBusConnection::sessionBus().connect(
            portal::Service, portal::Path, ShortcutsInterface, QStringLiteral("Activated"), this,
            SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        if (!portal::call(ShortcutsInterface, QStringLiteral("BindShortcuts"),
                          {QVariant::fromValue(QDBusObjectPath(m_session)),
                           QVariant::fromValue(shortcuts), QString()},
                          {}, bound, BindAnswerMs, &error) ||
            bound.code != 0) {
            unregisterHotkey();
            return HotkeyStatus::WindowOnly;
        }
        return HotkeyStatus::Registered;
    }

    void unregisterHotkey() override {
        QDBusConnection::sessionBus().disconnect(
            portal::Service, portal::Path, ShortcutsInterface, QStringLiteral("Activated"), this,
            SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        if (m_session.isEmpty())
            return;
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(portal::Service, m_session,
                                           QStringLiteral("org.freedesktop.portal.Session"),
                                           QStringLiteral("Close")),
            QDBus::Block, portal::CallMs);
        m_session.clear();
    }

public slots:
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
        if (session.path() == m_session && id == m_id)
            m_pressed();
    }

private:
    std::function<void()> m_pressed;
    QString m_description;
    QString m_session;
    QString m_id;
};

// A Wayland session: X grabs reach only the X programs' windows there.
bool waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE")
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::unique_ptr<GlobalHotkey> createGlobalHotkey(std::function<void()> pressed) {
    if (waylandSession())
        return std::make_unique<PortalGlobalHotkey>(std::move(pressed));
    return std::make_unique<XcbGlobalHotkey>(std::move(pressed));
}

} // namespace brelo::platform

#include "GlobalHotkey.moc"
