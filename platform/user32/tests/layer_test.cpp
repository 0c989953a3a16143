// layer_test.cpp: the parts of user32 the Windows API can't reach from outside: the modal loop,
// the decoded icon pixels, menu changes told to the desktop, and the session's end.
#include <windows.h>

#include "resource.h"
#include "user32/user32_private.h"
#include "user32/menu.h"
#include "user32/message.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::vector<UINT> g_seen;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TIMER || msg == WM_USER) {
        g_seen.push_back(msg);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(const char* cls) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(IDI_APP));
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    g_seen.clear();
    return CreateWindowExA(0, cls, "t", 0, 0, 0, 1, 1, NULL, NULL, wc.hInstance, NULL);
}

// Ends a modal loop after ms from a GLib timeout, as a box's answer would.
bool RunLoopFor(guint ms) {
    bool done = false;
    g_timeout_add(
        ms,
        [](gpointer d) -> gboolean {
            *static_cast<bool*>(d) = true;
            return G_SOURCE_REMOVE;
        },
        &done);
    return user32::run_modal_loop([&] { return done; });
}

TEST(ModalLoop, DispatchesPostedMessagesAndTimers) {
    HWND w = MakeWindow("modal_dispatch");
    SetTimer(w, 1, 20, NULL);
    PostMessageA(w, WM_USER, 0, 0);
    EXPECT_TRUE(RunLoopFor(300));
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front(), (UINT)WM_USER);
    EXPECT_GE(std::count(g_seen.begin(), g_seen.end(), (UINT)WM_TIMER), 2);
    KillTimer(w, 1);
    DestroyWindow(w);
}

TEST(ModalLoop, QuitEndsItAndIsPostedAgain) {
    PostQuitMessage(3);
    EXPECT_FALSE(RunLoopFor(5000)); // ends at once, long before the timeout
    MSG msg;
    EXPECT_FALSE(GetMessageA(&msg, NULL, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(Icon, DecodedWithItsMaskAsTransparency) {
    HINSTANCE self = GetModuleHandleA(NULL);
    const user32::Icon* tray =
        user32::icon_from_handle(LoadIconA(self, MAKEINTRESOURCEA(IDI_TRAY)));
    ASSERT_NE(tray, nullptr);
    ASSERT_EQ(tray->images.size(), 1u);
    const user32::IconImage& image = tray->images[0];
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 16);
    EXPECT_EQ(image.argb[0] >> 24, 0u);             // a corner, outside the badge
    EXPECT_EQ(image.argb[8 * 16 + 8] >> 24, 0xFFu); // the middle
    HWND w = MakeWindow("icon_class");
    const user32::Icon* app = user32::icon_from_handle(user32::class_icon(w));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->images[0].width, 32);
    DestroyWindow(w);
}

TEST(Menu, ChangesReachTheDesktopAtOnce) {
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    HMENU menu = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDR_TRAYMENU));
    HMENU popup = GetSubMenu(menu, 0);
    ModifyMenuA(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_STRING | MF_CHECKED, IDM_PROGRESS, "5% a");
    CheckMenuItem(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_UNCHECKED);
    EXPECT_EQ(desk.changes, (std::vector<std::string>{"[x] 5% a", "5% a"}));
    DestroyMenu(menu);
    user32::set_desktop(nullptr);
}

// The session's end comes on any thread (a signal's). The windows' own thread posts their WM_CLOSE
// when it next runs its loop, never the caller beside it while that thread is busy elsewhere: a
// message the windows' thread posts meanwhile comes first. In a child process, since the end's
// deadline ends the process within a second.
TEST(SessionEnd, WmCloseIsPostedByTheWindowsThreadWhenItNextRunsItsLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HWND w = MakeWindow("session_end");
            std::thread(user32::end_session).join();
            PostMessageA(w, WM_USER, 0, 0);
            std::vector<UINT> order;
            MSG msg;
            while (order.size() < 2 && GetMessageA(&msg, NULL, 0, 0)) {
                order.push_back(msg.message);
            }
            std::fprintf(stderr, "order:");
            for (UINT m : order) {
                std::fprintf(stderr, " 0x%x", m);
            }
            std::fprintf(stderr, "\n");
            std::_Exit(order == std::vector<UINT>{WM_USER, WM_CLOSE} ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "order: 0x400 0x10\n");
}

} // namespace
