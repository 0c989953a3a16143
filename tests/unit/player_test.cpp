// player_test.cpp: PlayerWndProc's event table through the layer, with scripted desktop, tray and
// media.
#include "harness.h"

namespace {

// Adds nothing to ProgramTest, but names the suite and serves as the base of the two parameterized
// fixtures below.
class Player : public ProgramTest {};

TEST_F(Player, CreationStartsTimerLoadsMenuAndAddsIconThenItsTip) {
    HWND w = CreatePlayer();
    ASSERT_NE(w, nullptr);
    std::vector<core::TraceRecord> order = Calls({{"user32", "SetTimer"},
                                                  {"user32", "LoadMenuA"},
                                                  {"user32", "LoadIconA"},
                                                  {"shell32", "Shell_NotifyIconA"}});
    // Asserted before the records are indexed; the icon accounts for two of the five calls, one to
    // add it and one to set its tip.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(test_support::Names(order),
              (std::vector<std::string>{"SetTimer", "LoadMenuA", "LoadIconA", "Shell_NotifyIconA",
                                        "Shell_NotifyIconA"}));
    // The null callback makes the ticks arrive as WM_TIMER messages, so PlayerWndProc handles them
    // itself.
    EXPECT_EQ(order[0].args, (Values{V::ptr(w), V::num(9000), V::num(200), V::null()}));
    EXPECT_EQ(order[1].args, (Values{V::hex(0x400000), V::num(1002)}));
    EXPECT_EQ(order[2].args, (Values{V::hex(0x400000), V::num(1001)}));
    // Added with an empty tip, then given "Nalvo".
    ASSERT_EQ(tray->events.size(), 2u);
    EXPECT_EQ(tray->events[0].kind, shell32::ScriptedTray::Event::Add);
    EXPECT_EQ(tray->events[0].tip, "");
    EXPECT_EQ(tray->events[1].kind, shell32::ScriptedTray::Event::Modify);
    EXPECT_EQ(tray->events[1].tip, "Nalvo");

    const NOTIFYICONDATAA& r = PlayerState.trayIcon;
    EXPECT_EQ(r.cbSize, 88u);
    EXPECT_EQ(r.hWnd, w);
    EXPECT_EQ(r.uID, 1004u);
    // NIF_MESSAGE, NIF_ICON and NIF_TIP together: 1 + 2 + 4.
    EXPECT_EQ(r.uFlags, 7u);
    EXPECT_EQ(r.uCallbackMessage, 1003u);
    EXPECT_NE(r.hIcon, nullptr);
    EXPECT_EQ(PlayerState.repeat, 0);
    EXPECT_NE(PlayerState.menu, nullptr);
    // The popup's handle stays null until the first right press fetches it, a state that the
    // repeat and progress tests rely on.
    EXPECT_EQ(PlayerState.popup, nullptr);
}

// A WM_COMMAND's wParam, the repeat switch expected after it (it starts at 0), and whether the
// program is asked to quit.
struct CommandCase {
    const char* name;
    WPARAM wParam;
    int repeat_after;
    bool ends;
};

// The whole wParam must equal the item's number. MAKELONG(IDM_PROGRESS, 1) puts 1 in the high
// word, so 2000 becomes 67536 and matches nothing.
const CommandCase kCommands[] = {
    {"progress_toggles_repeat", IDM_PROGRESS, 1, false},
    {"exit_ends", IDM_EXIT, 0, true},
    {"version_runs_the_dialog", IDM_VERSION, 0, false},
    {"progress_with_notification_code_does_nothing", MAKELONG(IDM_PROGRESS, 1), 0, false},
    {"exit_with_notification_code_does_nothing", MAKELONG(IDM_EXIT, 1), 0, false},
    {"other_command", 2003, 0, false},
};

class Command : public Player, public testing::WithParamInterface<CommandCase> {};

TEST_P(Command, MatchesTheWholeWParamThenGoesToDefWindowProc) {
    HWND w = CreatePlayer();
    // Creating the window makes calls of its own, which Find would otherwise meet first.
    calls.clear();
    SendMessageA(w, WM_COMMAND, GetParam().wParam, 0);
    EXPECT_EQ(PlayerState.repeat, GetParam().repeat_after);
    EXPECT_EQ(Count({"user32", "PostQuitMessage", {V::num(0)}}), GetParam().ends ? 1u : 0u);
    // Every WM_COMMAND reaches DefWindowProcA, after the command's own handling.
    size_t def = Find({"user32", "DefWindowProcA"});
    ASSERT_NE(def, std::string::npos);
    // Guards the reads of args[1] and args[2], the message and its wParam.
    ASSERT_GE(calls[def].args.size(), 3u);
    EXPECT_EQ(calls[def].args[1], V::hex(0x111));
    EXPECT_EQ(calls[def].args[2], V::hex(GetParam().wParam));
    if (GetParam().ends) {
        EXPECT_LT(Find({"user32", "PostQuitMessage"}), def);
    }
}

INSTANTIATE_TEST_SUITE_P(Player, Command, testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// The wParam and lParam of a tray notification, and whether the popup must open for it.
struct TrayCase {
    const char* name;
    WPARAM wParam;
    LPARAM lParam;
    bool pops_up;
};

// wParam must be exactly the icon's number and lParam exactly the mouse message. The last two rows
// set one bit above the low word in one or the other, which is enough to miss.
const TrayCase kTrayMessages[] = {
    {"right_press", ID_TRAYICON, WM_RBUTTONDOWN, true},
    {"right_release", ID_TRAYICON, WM_RBUTTONUP, false},
    {"left_press", ID_TRAYICON, WM_LBUTTONDOWN, false},
    {"left_double", ID_TRAYICON, WM_LBUTTONDBLCLK, false},
    {"move", ID_TRAYICON, WM_MOUSEMOVE, false},
    {"other_icon", ID_TRAYICON + 1, WM_RBUTTONDOWN, false},
    {"wparam_high_bits", MAKELONG(ID_TRAYICON, 1), WM_RBUTTONDOWN, false},
    {"lparam_high_bits", ID_TRAYICON, MAKELONG(WM_RBUTTONDOWN, 1), false},
};

class TrayMessage : public Player, public testing::WithParamInterface<TrayCase> {};

TEST_P(TrayMessage, OnlyTheRightPressOnOurIconPopsUp) {
    HWND w = CreatePlayer();
    calls.clear();
    // Each tray notification is answered with 0 and kept from DefWindowProcA, even when it opens
    // no popup.
    EXPECT_EQ(SendMessageA(w, WM_TRAYNOTIFY, GetParam().wParam, GetParam().lParam), 0);
    EXPECT_EQ(desk->popups.size(), GetParam().pops_up ? 1u : 0u);
    EXPECT_EQ(Count({"user32", "DefWindowProcA"}), 0u);
}

INSTANTIATE_TEST_SUITE_P(Player, TrayMessage, testing::ValuesIn(kTrayMessages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Player, PopupOpensAtTheCursorAfterTheWindowIsForeground) {
    HWND w = CreatePlayer();
    desk->cursor = POINT{-40, 700}; // a screen left of the primary one
    calls.clear();
    tray->right_click(w, ID_TRAYICON);
    Pump();
    ASSERT_EQ(desk->popups.size(), 1u);
    EXPECT_EQ(desk->popups[0].x, -40);
    EXPECT_EQ(desk->popups[0].y, 700);
    EXPECT_EQ(
        desk->popups[0].items,
        (std::vector<std::string>{"Now loading...", "-", U8(u8"バージョン情報"), U8(u8"終了")}));
    EXPECT_EQ(PlayerState.cursor.x, -40);
    EXPECT_EQ(desk->foreground, w);
    // The window must be in the foreground before TrackPopupMenu runs, or a click outside the menu
    // would not close it. The cursor and the submenu are fetched before that.
    EXPECT_LT(Find({"user32", "GetCursorPos"}), Find({"user32", "GetSubMenu"}));
    EXPECT_LT(Find({"user32", "GetSubMenu"}), Find({"user32", "SetForegroundWindow"}));
    EXPECT_LT(Find({"user32", "SetForegroundWindow"}), Find({"user32", "TrackPopupMenu"}));
    // The handle is the first submenu of the loaded menu, and a second right press must leave it
    // the same, since the poll and the repeat switch change the item through it.
    HMENU first = PlayerState.popup;
    EXPECT_EQ(first, GetSubMenu(PlayerState.menu, 0));
    tray->right_click(w, ID_TRAYICON);
    Pump();
    EXPECT_EQ(PlayerState.popup, first);
}

TEST_F(Player, ChoosingTheFirstItemTogglesRepeatAndItsMark) {
    HWND w = CreatePlayer();
    // Each popup shows the state left by the choices before it, so it takes a third opening, which
    // chooses nothing, to see the second toggle: unmarked, marked, unmarked.
    desk->menu_choices = {IDM_PROGRESS, IDM_PROGRESS, 0};
    for (int i = 0; i < 3; i++) {
        tray->right_click(w, ID_TRAYICON);
        Pump();
    }
    ASSERT_EQ(desk->popups.size(), 3u);
    EXPECT_EQ(desk->popups[1].items[0], "[x] Now loading...");
    EXPECT_EQ(desk->popups[2].items[0], "Now loading...");
    EXPECT_EQ(PlayerState.repeat, 0);
}

TEST_F(Player, RepeatSwitchedBeforeAnyPopupChangesNoMenu) {
    HWND w = CreatePlayer();
    SendMessageA(w, WM_COMMAND, IDM_PROGRESS, 0);
    EXPECT_EQ(PlayerState.repeat, 1);
    // No right press has stored the popup yet, so CheckMenuItem gets a null menu and returns -1.
    // The switch in PlayerState flips all the same; only the mark is missing.
    EXPECT_NE(Find({"user32",
                    "CheckMenuItem",
                    {V::null(), V::num(2000), V::hex(0x8)},
                    V::hex(0xffffffff)}),
              std::string::npos);
    EXPECT_TRUE(desk->changes.empty());
}

TEST_F(Player, EndOfPlayWithRepeatRestartsUnlessThePlayFailed) {
    HWND w = CreatePlayer();
    PlayerState.repeat = 1;
    // Each of these flags leads to a restart while repeat is on; only MCI_NOTIFY_FAILURE, tested
    // next, does not.
    for (WPARAM flag : {MCI_NOTIFY_SUCCESSFUL, MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_ABORTED}) {
        // Without this tick the loop's third end would be the third short play in a row, which
        // ends the program instead of restarting.
        SendMessageA(w, WM_TIMER, IDT_POLL, 0); // each play lasted a tick of the poll
        calls.clear();
        EXPECT_EQ(SendMessageA(w, MM_MCINOTIFY, flag, 1), 0);
        EXPECT_EQ(Commands(),
                  (std::vector<std::string>{"stop BGM", "seek BGM to start", "play BGM notify"}));
        // Only the play names the window as its callback.
        std::vector<core::TraceRecord> sent = Calls({{"winmm", "mciSendStringA"}});
        EXPECT_EQ(sent[0].args, (Values{V::text("stop BGM"), V::null(), V::num(0), V::null()}));
        EXPECT_EQ(sent[2].args,
                  (Values{V::text("play BGM notify"), V::null(), V::num(0), V::ptr(w)}));
        EXPECT_EQ(Count({"user32", "PostQuitMessage"}), 0u);
    }
}

// The device can't go on with the file: a repeat would fail again, or be refused and leave the
// program waiting for a notification that never comes.
TEST_F(Player, AFailedPlayEndsTheProgramEvenWithRepeat) {
    HWND w = CreatePlayer();
    PlayerState.repeat = 1;
    calls.clear();
    EXPECT_EQ(SendMessageA(w, MM_MCINOTIFY, MCI_NOTIFY_FAILURE, 1), 0);
    // The file is closed with no stop, seek or play before it, so no restart was tried.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"close BGM"}));
    EXPECT_EQ(Count({"user32", "PostQuitMessage"}), 1u);
    EXPECT_TRUE(tray->icons.empty());
}

// A device that ends each play at once and tells it as a successful end: the plays that end
// before the poll ticks are repeated twice, and the third ends the program; a play that lasted a
// tick starts the count again.
TEST_F(Player, PlaysThatEndBeforeATickStopTheRepeatAtTheThird) {
    HWND w = CreatePlayer();
    PlayerState.repeat = 1;
    // The first two ends are short plays, counted 1 and 2. The tick puts the count back to 0, and
    // the third end, of a play that lasted, does not raise it. The last two count 1 and 2 again,
    // so all five are repeated.
    for (bool tick : {false, false, true, false, false}) {
        if (tick) {
            SendMessageA(w, WM_TIMER, IDT_POLL, 0);
        }
        // Cleared after the tick, so that its status query does not show up among the restart's
        // commands.
        calls.clear();
        SendMessageA(w, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
        EXPECT_EQ(Commands(),
                  (std::vector<std::string>{"stop BGM", "seek BGM to start", "play BGM notify"}));
    }
    calls.clear();
    // The third short play in a row since the tick: the file is closed and the program quits,
    // though repeat is still on.
    SendMessageA(w, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"close BGM"}));
    EXPECT_EQ(Count({"user32", "PostQuitMessage"}), 1u);
    EXPECT_TRUE(tray->icons.empty());
}

TEST_F(Player, EndOfPlayWithoutRepeatReleasesEverythingInOrder) {
    HWND w = CreatePlayer();
    calls.clear();
    EXPECT_EQ(SendMessageA(w, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1), 0);
    // A call is recorded when it returns, so nested calls come before the call that contains them.
    // That is why the handler's SendMessageA stands after the releases it caused, and the test's
    // own one comes last of all.
    std::vector<core::TraceRecord> order = Calls({{"user32", "KillTimer"},
                                                  {"shell32", "Shell_NotifyIconA"},
                                                  {"user32", "DestroyMenu"},
                                                  {"winmm", "mciSendStringA"},
                                                  {"user32", "PostQuitMessage"},
                                                  {"user32", "SendMessageA"}});
    order.pop_back(); // the test's own SendMessageA of MM_MCINOTIFY
    ASSERT_EQ(order.size(), 6u) << testing::PrintToString(order);
    EXPECT_EQ(test_support::Names(order),
              (std::vector<std::string>{"KillTimer", "Shell_NotifyIconA", "DestroyMenu",
                                        "mciSendStringA", "PostQuitMessage", "SendMessageA"}));
    // The same number the timer was started with; another one would leave the poll running.
    EXPECT_EQ(order[0].args, (Values{V::ptr(w), V::num(9000)}));
    EXPECT_EQ(order[1].args.at(0), V::hex(NIM_DELETE));
    EXPECT_EQ(order[3].args, (Values{V::text("close BGM"), V::null(), V::num(0), V::null()}));
    EXPECT_EQ(order[4].args, Values{V::num(0)});
    // PostQuitMessage returns nothing, so its record holds no result.
    EXPECT_EQ(order[4].result, V::none());
    // All of it nested in the handler's own SendMessageA of WM_DESTROY.
    EXPECT_EQ(order[5].args, (Values{V::ptr(w), V::hex(0x2), V::hex(0), V::hex(0)}));
    EXPECT_TRUE(tray->icons.empty());
    EXPECT_TRUE(IsWindow(w)); // the window stays; it is never destroyed
    // The quit is only queued by the handler; pumping takes it out and gives its exit code.
    Pump();
    EXPECT_TRUE(quit_seen);
    EXPECT_EQ(quit_code, 0);
}

// The window outlives the end of play, so a late notification can still reach it. The menu, icon,
// timer and device must each be released once only.
TEST_F(Player, ASecondEndOfPlayReleasesNothingAgain) {
    HWND w = CreatePlayer();
    SendMessageA(w, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
    calls.clear();
    SendMessageA(w, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
    EXPECT_EQ(Count({"user32", "DestroyMenu"}), 0u);
    EXPECT_EQ(Count({"shell32", "Shell_NotifyIconA"}), 0u);
    EXPECT_EQ(Count({"user32", "KillTimer"}), 0u);
    EXPECT_EQ(Count({"winmm", "mciSendStringA"}), 0u);
}

TEST_F(Player, CloseDestroysTheWindowThroughTheSameHandling) {
    HWND w = CreatePlayer();
    calls.clear();
    // DefWindowProcA answers WM_CLOSE by destroying the window, which sends WM_DESTROY. The
    // releases are those of the end of play, but here the window itself is gone afterwards.
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(Count({"user32", "KillTimer"}), 1u);
    EXPECT_EQ(Count({"user32", "DestroyMenu"}), 1u);
    EXPECT_EQ(Commands(), std::vector<std::string>{"close BGM"});
    EXPECT_TRUE(tray->icons.empty());
    EXPECT_EQ(Count({"user32", "PostQuitMessage", {V::num(0)}}), 1u);
}

TEST_F(Player, EndOfPlayWhileThePopupIsOpenEndsInsideIt) {
    HWND w = CreatePlayer();
    desk->open_ms = 3000;
    // Posted, not sent, so the menu's own modal loop has to dispatch the end of play.
    desk->while_open = [w] { PostMessageA(w, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1); };
    SendMessageA(w, WM_TRAYNOTIFY, ID_TRAYICON, WM_RBUTTONDOWN);
    // TrackPopupMenu returned early: the quit ended its modal loop and waits for the outer one.
    EXPECT_EQ(Count({"user32", "DestroyMenu"}), 1u);
    EXPECT_TRUE(IsWindow(w));
    MSG msg;
    // GetMessageA returns FALSE only on taking WM_QUIT, so the quit outlived the menu's loop;
    // wParam carries the exit code 0.
    EXPECT_FALSE(GetMessageA(&msg, NULL, 0, 0));
    EXPECT_EQ(msg.wParam, 0u);
}

TEST_F(Player, TimerTicksKeepComingWhileThePopupIsOpen) {
    HWND w = CreatePlayer();
    // Open long enough for several 200-ms ticks, so that a loaded machine still sees two.
    desk->open_ms = 1500;
    SendMessageA(w, WM_TRAYNOTIFY, ID_TRAYICON, WM_RBUTTONDOWN);
    // The 200-ms poll ran inside the menu's modal loop.
    EXPECT_GE(Count({"winmm", "mciSendStringA", {V::text("status BGM mode")}}), 2u);
    // Stops the poll once its ticks have been counted.
    KillTimer(w, IDT_POLL);
}

} // namespace
