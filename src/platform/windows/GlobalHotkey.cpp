#include "platform/GlobalHotkey.h"

#include "platform/windows/HiddenWindow.h"

namespace brelo::platform {

namespace {

constexpr const wchar_t* AtomName = L"BreloScreenRecorderHotkeyV1";

// RegisterHotKey with the identifier of a global atom, the address being a window of our own
// that the thread's message loop serves.
class Win32GlobalHotkey : public GlobalHotkey {
public:
    explicit Win32GlobalHotkey(std::function<void()> pressed)
        : m_pressed(std::move(pressed)),
          m_window(HiddenWindow::Kind::MessageOnly,
                   [this](UINT message, WPARAM w, LPARAM, LRESULT& result) {
                       return WMHotkey(message, w, result);
                   }) {}

    ~Win32GlobalHotkey() override { unregisterHotkey(); }

    HotkeyStatus registerHotkey(char key) override {
        unregisterHotkey();
        if (!m_window.handle())
            return HotkeyStatus::Unavailable;
        hotkeyV1 = GlobalAddAtomW(AtomName);
        if (hotkeyV1 == 0)
            return HotkeyStatus::Unavailable;
        // An upper-case letter's or a digit's character code is its virtual-key code. Holding
        // the keys down until they repeat counts once.
        if (RegisterHotKey(m_window.handle(), hotkeyV1, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT,
                           static_cast<UINT>(static_cast<unsigned char>(key))))
            return HotkeyStatus::Registered;
        const DWORD error = GetLastError();
        GlobalDeleteAtom(hotkeyV1);
        hotkeyV1 = 0;
        return error == ERROR_HOTKEY_ALREADY_REGISTERED ? HotkeyStatus::InUse
                                                        : HotkeyStatus::Unavailable;
    }

    // Each atom added is deleted exactly once.
    void unregisterHotkey() override {
        if (hotkeyV1 == 0)
            return;
        UnregisterHotKey(m_window.handle(), hotkeyV1);
        GlobalDeleteAtom(hotkeyV1);
        hotkeyV1 = 0;
    }

private:
    bool WMHotkey(UINT message, WPARAM id, LRESULT& result) {
        if (message != WM_HOTKEY)
            return false;
        result = 0;
        if (hotkeyV1 != 0 && id == hotkeyV1)
            m_pressed();
        return true;
    }

    std::function<void()> m_pressed;
    HiddenWindow m_window;
    ATOM hotkeyV1 = 0;
};

} // namespace

std::unique_ptr<GlobalHotkey> createGlobalHotkey(std::function<void()> pressed) {
    return std::make_unique<Win32GlobalHotkey>(std::move(pressed));
}

} // namespace brelo::platform
