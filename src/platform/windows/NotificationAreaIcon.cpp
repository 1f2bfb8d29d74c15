#include "platform/NotificationAreaIcon.h"

#include "platform/windows/HiddenWindow.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

namespace brelo::platform {

namespace {

constexpr UINT IconId = 1;
constexpr UINT CallbackMessage = WM_APP + 1;
// The executable's icon resource; the system's application icon where it has none.
constexpr WORD ProgramIconResource = 1;
constexpr WORD SystemApplicationIcon = 32512; // IDI_APPLICATION, in its wide-character form

// Copies text into a fixed field of the shell's structure, cut to fit with its terminator.
template <std::size_t N> void copyField(wchar_t (&field)[N], const std::wstring& text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::wmemcpy(field, text.data(), n);
    field[n] = L'\0';
}

// The icon in the taskbar's notification area through Shell_NotifyIconW. Its messages go to a
// hidden top-level window, which also hears the taskbar announce that it was created anew (after
// Explorer restarted), when the icon must be added again.
class ShellNotificationAreaIcon : public NotificationAreaIcon, public DesktopNotifier {
public:
    explicit ShellNotificationAreaIcon(std::function<void()> clicked)
        : m_clicked(std::move(clicked)),
          m_taskbarCreated(RegisterWindowMessageW(L"TaskbarCreated")),
          m_window(HiddenWindow::Kind::TopLevel,
                   [this](UINT message, WPARAM w, LPARAM l, LRESULT& result) {
                       return handle(message, w, l, result);
                   }) {
        m_icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ProgramIconResource));
        if (!m_icon)
            m_icon = LoadIconW(nullptr, MAKEINTRESOURCEW(SystemApplicationIcon));
    }

    ~ShellNotificationAreaIcon() override { hide(); }

    bool available() const override { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

    void show(const std::string& hint) override {
        m_hint = hint;
        NOTIFYICONDATAW data = base();
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = CallbackMessage;
        data.hIcon = m_icon;
        copyField(data.szTip, wideText(m_hint));
        if (m_visible) {
            Shell_NotifyIconW(NIM_MODIFY, &data);
            return;
        }
        m_visible = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    }

    void hide() override {
        if (!m_visible)
            return;
        NOTIFYICONDATAW data = base();
        Shell_NotifyIconW(NIM_DELETE, &data);
        m_visible = false;
        m_action = nullptr;
    }

    bool visible() const override { return m_visible; }
    std::string hint() const override { return m_hint; }
    DesktopNotifier& balloon() override { return *this; }

    void notify(const DesktopNotification& n, std::function<void()> onAction) override {
        if (!m_visible)
            return;
        m_action = std::move(onAction);
        NOTIFYICONDATAW data = base();
        data.uFlags = NIF_INFO;
        data.dwInfoFlags = NIIF_INFO;
        copyField(data.szInfoTitle, wideText(n.summary));
        copyField(data.szInfo, wideText(n.body));
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }

private:
    NOTIFYICONDATAW base() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = m_window.handle();
        data.uID = IconId;
        return data;
    }

    bool handle(UINT message, WPARAM, LPARAM l, LRESULT& result) {
        if (message == m_taskbarCreated && m_taskbarCreated != 0) {
            if (m_visible) {
                m_visible = false;
                show(m_hint);
            }
            result = 0;
            return true;
        }
        if (message != CallbackMessage)
            return false;
        result = 0;
        switch (LOWORD(l)) {
        case WM_LBUTTONUP:
            if (m_clicked)
                m_clicked();
            break;
        case NIN_BALLOONUSERCLICK:
            if (m_action)
                m_action();
            break;
        default:
            break;
        }
        return true;
    }

    std::function<void()> m_clicked;
    std::function<void()> m_action;
    UINT m_taskbarCreated = 0;
    HiddenWindow m_window;
    HICON m_icon = nullptr;
    std::string m_hint;
    bool m_visible = false;
};

} // namespace

std::unique_ptr<NotificationAreaIcon> notificationAreaIcon(std::function<void()> clicked) {
    return std::make_unique<ShellNotificationAreaIcon>(std::move(clicked));
}

// Windows restores a hidden window in the state it is shown with.
void ReadyToShowNormal(std::uintptr_t) {}

} // namespace brelo::platform
