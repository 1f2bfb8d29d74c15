/*
 * Checks the global hotkey against helper processes and against synthetic key presses. Each helper
 * tries to take Ctrl+Alt plus the given key for itself and prints one line, "registered" or
 * "in-use". The first test runs its steps in a fixed order, and each step relies on what the one
 * before left held: ours holds V, a holder takes K, ours asks for K and is refused, and then K is
 * freed. The second test presses the keys and pumps the thread's messages, because the callback
 * only runs while messages are dispatched.
 */
#include "TestSupport.h"

#include "platform/GlobalHotkey.h"

#include <gtest/gtest.h>

namespace brelo::platform {
namespace {

using wintest::HelperProcess;

TEST(GlobalHotkey, ACombinationHeldByAnotherProgramIsRefusedUntilItLetsGo) {
    const auto ours = createGlobalHotkey([] {});
    ASSERT_EQ(ours->registerHotkey('V'), HotkeyStatus::Registered);
    {
        // The helper's scope ends here and its destructor kills it, so it holds nothing in the
        // later steps.
        HelperProcess other(L"hold-hotkey V");
        EXPECT_EQ(other.readLine(), "in-use") << "we hold Ctrl+Alt+V";
    }

    HelperProcess holder(L"hold-hotkey K");
    ASSERT_EQ(holder.readLine(), "registered");
    EXPECT_EQ(ours->registerHotkey('K'), HotkeyStatus::InUse);
    // The refused request gave up our earlier combination, as every request does.
    {
        HelperProcess other(L"hold-hotkey V");
        EXPECT_EQ(other.readLine(), "registered");
    }

    // kill waits until the holder has ended, so K is free before ours asks for it again.
    holder.kill();
    EXPECT_EQ(ours->registerHotkey('K'), HotkeyStatus::Registered);
    ours->unregisterHotkey();
    HelperProcess after(L"hold-hotkey K");
    EXPECT_EQ(after.readLine(), "registered") << "given up by unregisterHotkey";
}

// The combination pressed on the keyboard reaches the callback through the thread's messages.
TEST(GlobalHotkey, PressingTheCombinationRunsTheCallback) {
    int presses = 0;
    const auto hotkey = createGlobalHotkey([&presses] { ++presses; });
    ASSERT_EQ(hotkey->registerHotkey('J'), HotkeyStatus::Registered);

    // Presses go in order at indices 0 to 2 and releases mirror them at 5 down to 3: Ctrl, Alt and
    // J go down, then J, Alt and Ctrl come up.
    const WORD keys[] = {VK_CONTROL, VK_MENU, 'J'};
    INPUT input[6] = {};
    for (int i = 0; i < 3; ++i) {
        input[i].type = INPUT_KEYBOARD;
        input[i].ki.wVk = keys[i];
        input[5 - i].type = INPUT_KEYBOARD;
        input[5 - i].ki.wVk = keys[i];
        input[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    ASSERT_EQ(SendInput(6, input, sizeof(INPUT)), 6u);

    const ULONGLONG deadline = GetTickCount64() + 30000;
    // MsgWaitForMultipleObjects wakes on new input or after 100 ms, and every pass dispatches
    // whatever messages are queued.
    while (presses == 0 && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    // Exactly one, because one press-and-release sequence was sent.
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace brelo::platform
