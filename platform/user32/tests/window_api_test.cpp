// window_api_test.cpp: windows, messages, timers and menus through the Windows API alone, so the
// same file builds with MinGW and runs under Wine: one test, two implementations.
#include <windows.h>

#include "recording_window.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::lparam;
using test_support::posted;
using test_support::Recorded;
using test_support::sent;
using test_support::SequenceIs;
using test_support::wparam;

// Exercises windows, messages, timers, menus and shared resources through API calls, and compares
// results and message order with what is expected. MakeWindow registers a class whose procedure,
// RecordingProc, notes the messages under test in one shared record; a test that checks order
// empties the record, acts, then compares it with a sequence. Sent messages land there at once,
// while posted ones and ticks land there only when the test dispatches them. The variable below
// keeps the handle seen during WM_CREATE, so it can be compared with the one CreateWindowExA
// returns.
HWND g_created_in_wm_create = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only the messages these tests send and post are recorded; the platform sends others.
    switch (msg) {
        case WM_CREATE:
            g_created_in_wm_create = hwnd;
            // The real lParam is the address of a CREATESTRUCTA, which has no fixed value to
            // compare, so zeros are recorded.
            test_support::Record(hwnd, msg, 0, 0);
            return 0;
        case WM_DESTROY:
        case WM_TIMER:
        case WM_USER + 1:
        case WM_USER + 2:
            test_support::Record(hwnd, msg, wParam, lParam);
            // 42 differs from the 0 of the other cases, so a test can tell that SendMessageA hands
            // back this procedure's own result.
            return msg == WM_USER + 2 ? 42 : 0;
        // Recorded but not answered here: the break leads to DefWindowProcA, whose handling of
        // WM_CLOSE destroys the window.
        case WM_CLOSE:
            test_support::Record(hwnd, msg, wParam, lParam);
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Each test registers its own class: classes outlive a test within the process.
HWND MakeWindow(const char* cls) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = cls;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_NE(RegisterClassA(&wc), 0);
    // Emptied before creation, so the WM_CREATE sent inside CreateWindowExA is still in the record
    // when this returns. Tests that don't want it clear the record again.
    Recorded().clear();
    return CreateWindowExA(0, cls, "test", WS_CAPTION, 0, 0, 1, 1, NULL, NULL, wc.hInstance, NULL);
}

TEST(Window, CreateRunsWmCreateBeforeReturning) {
    HWND w = MakeWindow("api_create");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_created_in_wm_create, w);
    EXPECT_TRUE(SequenceIs({{WM_CREATE, sent}}));
    // GetWindowLongA returns 32 bits; LONG_PTR widens them to pointer size before the cast to a
    // handle. The comparison holds only while the module handle survives that narrowing.
    EXPECT_EQ((HINSTANCE)(LONG_PTR)GetWindowLongA(w, GWL_HINSTANCE), GetModuleHandleA(NULL));
    EXPECT_EQ(FindWindowA("API_CREATE", NULL), w); // class names ignore case
    DestroyWindow(w);
}

TEST(Window, ClassRegisteredTwiceFails) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "api_twice";
    // The class stays registered after the test, so no other test may use this name.
    EXPECT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
}

TEST(Window, CloseThroughDefWindowProcDestroys) {
    HWND w = MakeWindow("api_close");
    Recorded().clear();
    SendMessageA(w, WM_CLOSE, 0, 0);
    // WM_DESTROY is sent from within the handling of WM_CLOSE, so both are recorded before
    // SendMessageA returns and no dispatching is needed.
    EXPECT_TRUE(SequenceIs({{WM_CLOSE, sent}, {WM_DESTROY, sent}}));
    EXPECT_FALSE(IsWindow(w));
}

TEST(Message, SendIsAtOncePostWaitsInOrder) {
    HWND w = MakeWindow("api_order");
    Recorded().clear();
    PostMessageA(w, WM_USER + 1, 1, 10);
    PostMessageA(w, WM_USER + 1, 2, 20);
    // Sent last but handled first: the record holds only the message with 3 and 30, while those
    // with 1 and 2 wait for DispatchWaiting and then follow in posting order.
    EXPECT_EQ(SendMessageA(w, WM_USER + 2, 3, 30), 42);
    EXPECT_TRUE(SequenceIs({{WM_USER + 2, sent | wparam | lparam, 3, 30}}));
    test_support::DispatchWaiting();
    EXPECT_TRUE(SequenceIs({{WM_USER + 2, sent | wparam | lparam, 3, 30},
                            {WM_USER + 1, posted | wparam | lparam, 1, 10},
                            {WM_USER + 1, posted | wparam | lparam, 2, 20}}));
    DestroyWindow(w);
}

TEST(Message, QuitComesAfterPostedMessages) {
    HWND w = MakeWindow("api_quit");
    Recorded().clear();
    // Posted first on purpose. WM_QUIT is held back until no posted message is left, so the first
    // GetMessageA yields WM_USER + 1 and the second yields the quit.
    PostQuitMessage(7);
    PostMessageA(w, WM_USER + 1, 5, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, NULL, 0, 0));
    EXPECT_EQ(msg.message, (UINT)(WM_USER + 1));
    // GetMessageA returns FALSE just for WM_QUIT, with the exit code 7 in wParam. Taking it here
    // also keeps it from ending a message loop in a later test.
    EXPECT_FALSE(GetMessageA(&msg, NULL, 0, 0));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    DestroyWindow(w);
}

// A window with a running timer, both gone at the end of the test whatever its outcome, so a
// failed test leaves no ticks behind for the next one.
struct TimerWindow {
    // A null procedure makes each tick arrive as WM_TIMER at the window's own procedure, where it
    // is recorded.
    TimerWindow(const char* cls, UINT_PTR id, UINT period) : window(MakeWindow(cls)), id(id) {
        EXPECT_NE(SetTimer(window, id, period, NULL), 0u);
    }
    // The result of KillTimer is ignored, since a test may have killed the timer already.
    ~TimerWindow() {
        KillTimer(window, id);
        DestroyWindow(window);
    }
    HWND window;
    UINT_PTR id;
};

TEST(Timer, TicksCoalesceAndComeAfterPostedMessages) {
    // Periods long enough that taking the messages never outlasts one, even on a loaded machine.
    TimerWindow t("api_timer", 9000, 400);
    // Periods end at about 400, 800 and 1200 ms and the next at 1600, which leaves some 300 ms to
    // take the messages before another tick could fall due.
    Sleep(1300); // three periods pass while nothing takes messages
    // Posted after the periods have run out, yet expected first: WM_TIMER is made only when no
    // posted message waits.
    PostMessageA(t.window, WM_USER + 1, 0, 0);
    Recorded().clear();
    test_support::DispatchWaiting();
    // One tick for all the periods that passed, after the posted message.
    EXPECT_TRUE(SequenceIs({{WM_USER + 1, posted}, {WM_TIMER, posted | wparam, 9000}}));
}

TEST(Timer, KillDropsATickNotYetTaken) {
    TimerWindow t("api_kill", 1, 20);
    // Lets the 20 ms period run out with nobody taking messages, so the kill that follows has a
    // pending tick to drop.
    Sleep(60);
    EXPECT_TRUE(KillTimer(t.window, 1));
    Recorded().clear();
    test_support::DispatchWaiting();
    EXPECT_TRUE(SequenceIs({}));
    // The first kill removed the timer, so a second finds nothing and fails.
    EXPECT_FALSE(KillTimer(t.window, 1));
}

TEST(Timer, GetMessageWaitsForTheNextTick) {
    TimerWindow t("api_wait", 3, 30);
    MSG msg;
    // Nothing was posted, so the call has to block until the 30 ms period ends. The tick is only
    // taken, not dispatched, so its fields are checked in msg.
    ASSERT_TRUE(GetMessageA(&msg, NULL, 0, 0));
    EXPECT_EQ(msg.message, (UINT)WM_TIMER);
    EXPECT_EQ(msg.hwnd, t.window);
    EXPECT_EQ(msg.wParam, 3u);
}

// Looks the item up by command, not position. The buffer starts empty, and text beyond 63 bytes
// would be cut to leave room for the NUL.
std::string ItemText(HMENU menu, UINT id) {
    char buf[64] = "";
    GetMenuStringA(menu, id, buf, sizeof buf, MF_BYCOMMAND);
    return buf;
}

TEST(Menu, LoadedFromTheTemplate) {
    HMENU menu = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDR_TRAYMENU));
    ASSERT_NE(menu, nullptr);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetSubMenu(menu, 0), popup); // the same handle every time
    // Positions 0 to 3 hold progress, separator, version and exit. The checks by position below
    // rely on this count.
    ASSERT_EQ(GetMenuItemCount(popup), 4);
    EXPECT_EQ(GetMenuItemID(popup, 0), (UINT)IDM_PROGRESS);
    EXPECT_EQ(GetMenuItemID(popup, 2), (UINT)IDM_VERSION);
    EXPECT_EQ(GetMenuItemID(popup, 3), (UINT)IDM_EXIT);
    // The state can carry other bits as well, so it is masked before the comparison.
    EXPECT_EQ(GetMenuState(popup, 1, MF_BYPOSITION) & MF_SEPARATOR, (UINT)MF_SEPARATOR);
    EXPECT_EQ(ItemText(popup, IDM_PROGRESS), "Now loading...");
    // Code page 932: バージョン情報 and 終了.
    EXPECT_EQ(ItemText(popup, IDM_VERSION),
              "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x8f\xee\x95\xf1");
    EXPECT_EQ(ItemText(popup, IDM_EXIT), "\x8f\x49\x97\xb9");
    EXPECT_EQ(GetMenuState(popup, IDM_PROGRESS, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    // Destroying a menu destroys its submenus too, so the popup's handle must end along with it.
    EXPECT_FALSE(IsMenu(popup));
}

TEST(Menu, CheckAndModifyByCommandReachIntoThePopup) {
    HMENU menu = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDR_TRAYMENU));
    HMENU popup = GetSubMenu(menu, 0);
    // CheckMenuItem returns the state before the call: unchecked here, through the outer menu,
    // then checked on the next line, through the popup. That shows both calls reached the same
    // item.
    EXPECT_EQ(CheckMenuItem(menu, IDM_PROGRESS, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_CHECKED);
    // An id that no item has gives -1, which is distinct from either former state.
    EXPECT_EQ(CheckMenuItem(popup, 4242, MF_BYCOMMAND | MF_CHECKED), (DWORD)-1);

    // ModifyMenuA replaces the item's flags along with its text, so the check mark set above goes
    // unless MF_CHECKED is passed again, as the second call does.
    EXPECT_TRUE(ModifyMenuA(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_STRING | MF_UNCHECKED,
                            IDM_PROGRESS, "25% song.mid"));
    EXPECT_EQ(ItemText(popup, IDM_PROGRESS), "25% song.mid");
    EXPECT_EQ(GetMenuState(popup, IDM_PROGRESS, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_TRUE(ModifyMenuA(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_STRING | MF_CHECKED,
                            IDM_PROGRESS, "26% song.mid"));
    EXPECT_EQ(GetMenuState(popup, IDM_PROGRESS, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
    EXPECT_FALSE(ModifyMenuA(NULL, IDM_PROGRESS, MF_BYCOMMAND | MF_STRING, IDM_PROGRESS, "x"));
    DestroyMenu(menu);
}

TEST(Resource, IconsAreSharedPerResource) {
    HINSTANCE self = GetModuleHandleA(NULL);
    HICON tray = LoadIconA(self, MAKEINTRESOURCEA(IDI_TRAY));
    ASSERT_NE(tray, nullptr);
    // LoadIconA gives out a shared icon: the same resource yields the same handle, and the test
    // must not destroy it.
    EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(IDI_TRAY)), tray);
    EXPECT_NE(LoadIconA(self, MAKEINTRESOURCEA(IDI_APP)), nullptr);
    EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(4242)), nullptr);
    EXPECT_NE(LoadCursorA(NULL, IDC_ARROW), nullptr);
    // Every handle fits in 32 bits, as on the 32-bit platform.
    EXPECT_EQ((ULONG_PTR)tray >> 16 >> 16, 0u);
}

} // namespace
