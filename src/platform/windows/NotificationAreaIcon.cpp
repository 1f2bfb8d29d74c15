#include "platform/NotificationAreaIcon.h"

#include "platform/windows/HiddenWindow.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <vector>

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

// A red disc in a white ring at the size the notification area draws its icons: a recording
// runs. The colour pixels carry their own transparency, so the mask is left empty.
HICON recordingIcon() {
    const int side = std::max(16, GetSystemMetrics(SM_CXSMICON));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
    std::vector<BYTE> mask(static_cast<std::size_t>((side + 31) / 32) * 4 * side, 0);
    const double middle = (side - 1) / 2.0;
    const double outer = side / 2.0;
    const double inner = outer - std::max(1.5, side / 8.0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x - middle, y - middle);
            pixels[static_cast<std::size_t>(y) * side + x] = d <= inner   ? 0xFFE01B24u
                                                             : d <= outer ? 0xFFFFFFFFu
                                                                          : 0u;
        }
    }
    return CreateIcon(GetModuleHandleW(nullptr), side, side, 1, 32, mask.data(),
                      reinterpret_cast<const BYTE*>(pixels.data()));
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

    ~ShellNotificationAreaIcon() override {
        hide();
        if (m_recordingIcon)
            DestroyIcon(m_recordingIcon);
    }

    bool available() const override { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

    void show(const std::string& hint) override {
        m_hint = hint;
        NOTIFYICONDATAW data = base();
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = CallbackMessage;
        data.hIcon = m_recording && m_recordingIcon ? m_recordingIcon : m_icon;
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
    void setMenu(std::function<std::vector<MenuItem>()> items) override {
        m_items = std::move(items);
    }
    void setRecording(bool recording) override {
        if (recording && !m_recordingIcon)
            m_recordingIcon = recordingIcon();
        m_recording = recording;
        if (m_visible)
            show(m_hint);
    }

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
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
            openMenu();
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

    void openMenu() {
        if (!m_items)
            return;
        const std::vector<MenuItem> items = m_items();
        HMENU menu = CreatePopupMenu();
        if (!menu)
            return;
        for (std::size_t i = 0; i < items.size(); ++i)
            AppendMenuW(menu, MF_STRING | (items[i].enabled ? MF_ENABLED : MF_GRAYED), i + 1,
                        wideText(items[i].caption).c_str());
        POINT at{};
        GetCursorPos(&at);
        // Without its window in front, the menu would not close when the user clicks elsewhere.
        SetForegroundWindow(m_window.handle());
        const UINT chosen =
            static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                             at.x, at.y, 0, m_window.handle(), nullptr));
        PostMessageW(m_window.handle(), WM_NULL, 0, 0);
        DestroyMenu(menu);
        if (chosen >= 1 && chosen <= items.size() && items[chosen - 1].chosen)
            items[chosen - 1].chosen();
    }

    std::function<void()> m_clicked;
    std::function<void()> m_action;
    std::function<std::vector<MenuItem>()> m_items;
    HICON m_recordingIcon = nullptr;
    bool m_recording = false;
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
