/*
 * Creates an invisible window and routes its messages to a stored handler, falling back to the
 * default window procedure for anything the handler leaves.
 */
#include "platform/windows/HiddenWindow.h"

namespace brelo::platform {

namespace {
constexpr const wchar_t* ClassName = L"BreloScreenRecorderHiddenWindow";
}

HiddenWindow::HiddenWindow(Kind kind, Handler handler) : m_handler(std::move(handler)) {
    // If the class cannot be registered, m_hwnd stays null and handle() reports no window.
    if (!registerWindowClass(ClassName, &HiddenWindow::procedure))
        return;
    // this goes in as the creation parameter, so procedure can attach the object when WM_NCCREATE
    // arrives.
    m_hwnd = CreateWindowExW(0, ClassName, L"", WS_POPUP, 0, 0, 0, 0,
                             kind == Kind::MessageOnly ? HWND_MESSAGE : nullptr, nullptr,
                             GetModuleHandleW(nullptr), this);
}

HiddenWindow::~HiddenWindow() {
    if (m_hwnd) {
        // Detached first, so the messages sent during destruction go to DefWindowProcW rather than
        // to an object being destroyed.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
}

LRESULT CALLBACK HiddenWindow::procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    if (self && self->m_handler && self->m_handler(message, w, l, result))
        return result;
    return DefWindowProcW(hwnd, message, w, l);
}

} // namespace brelo::platform
