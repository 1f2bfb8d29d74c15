#pragma once
#include "platform/windows/Win32Helpers.h"

#include <functional>

namespace brelo::platform {

// A window nobody sees, whose messages go to a handler: the address for system notifications
// such as hotkeys and notification-area clicks. It is served by the thread's message loop, which
// the toolkit runs.
class HiddenWindow {
public:
    // Returns true when it handled the message; result is then the message's result.
    using Handler = std::function<bool(UINT message, WPARAM w, LPARAM l, LRESULT& result)>;

    // A message-only window receives what is sent or posted to it but no broadcast; a hidden
    // top-level window receives broadcasts too (the taskbar's "TaskbarCreated").
    enum class Kind { MessageOnly, TopLevel };

    HiddenWindow(Kind kind, Handler handler);
    ~HiddenWindow();
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    HWND handle() const { return m_hwnd; }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);

    Handler m_handler;
    HWND m_hwnd = nullptr;
};

} // namespace brelo::platform
