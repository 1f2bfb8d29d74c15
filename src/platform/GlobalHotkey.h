#pragma once
#include <functional>
#include <memory>
#include <string>

namespace brelo::platform {

// What became of a request to register the hotkey.
enum class HotkeyStatus {
    Registered,
    InUse,       // another program holds the combination; nothing is registered
    Unavailable, // no desktop to register with, or the system refused for another reason
    // A Wayland desktop lets no program take a key for itself and offers no shortcuts portal:
    // the combination reaches the program only while one of its own windows has the focus.
    WindowOnly
};

// A system-wide hotkey, Ctrl+Alt and one key, that reaches the program whichever window has the
// focus.
class GlobalHotkey {
public:
    virtual ~GlobalHotkey() = default;
    // Registers Ctrl+Alt+key; key is an upper-case ASCII letter or a digit. A registration made
    // earlier by this object is given up first. Never shows anything.
    virtual HotkeyStatus registerHotkey(char key) = 0;
    // Gives the registration up; does nothing when there is none.
    virtual void unregisterHotkey() = 0;
    // What the combination does, where the desktop shows it to the user (a Wayland desktop's
    // shortcuts dialog); set before registerHotkey.
    virtual void setDescription(const std::string&) {}
};

// pressed runs on the calling thread, from its event loop, each time the combination goes down;
// keys held down until they repeat count once, so that a long press does not start a recording
// and stop it again.
std::unique_ptr<GlobalHotkey> createGlobalHotkey(std::function<void()> pressed);

} // namespace brelo::platform
