// popup_box_test.cpp: MessageBoxA, TrackPopupMenu, GetCursorPos and SetForegroundWindow on a
// scripted desktop: what reaches the desktop, what comes back, what is posted and when, the modal
// loop that goes on dispatching, a quit that ends it, and the line written without a display.
#include <windows.h>

#include "resource.h"
#include "user32/user32_private.h"
#include "user32/menu.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the window saw, in order: "timer", "user", "command <wParam>", and "returned" when the
// call under test came back (written by the test).
std::vector<std::string> g_seen;
// Runs at the first WM_TIMER the window gets, with the call under test still open.
std::function<void()> g_on_timer;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_TIMER:
            g_seen.push_back("timer");
            if (g_on_timer) {
                auto once = std::move(g_on_timer);
                g_on_timer = nullptr;
                once();
            }
            return 0;
        case WM_USER:
            g_seen.push_back("user");
            return 0;
        case WM_COMMAND:
            g_seen.push_back("command " + std::to_string(wParam));
            return 0;
        default:
            return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// A desktop whose box or menu stays open until the test answers it, so nothing hangs on timing.
class HeldDesktop : public user32::ScriptedDesktop {
  public:
    std::function<void(int)> box_done;
    std::function<void(UINT)> popup_done;
    int box_dismissed = 0;
    int popup_dismissed = 0;

    bool show_message_box(HWND owner, const std::string& caption, const std::string& text,
                          UINT type, std::function<void(int)> done) override {
        boxes.push_back(Box{owner, caption, text, type});
        box_done = std::move(done);
        return true;
    }
    bool show_popup(user32::Menu& menu, int x, int y, std::function<void(UINT)> done) override {
        popups.push_back(Popup{menu.handle, x, y, user32::menu_texts(menu)});
        popup_done = std::move(done);
        return true;
    }
    void dismiss_message_box() override { box_dismissed++; }
    void dismiss_popup() override { popup_dismissed++; }
};

class PopupAndBox : public ::testing::Test {
  protected:
    void SetUp() override {
        user32::reset_for_tests();
        g_seen.clear();
        g_on_timer = nullptr;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "popup_box_test";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "popup_box_test", "Nalvo", WS_CAPTION | WS_SYSMENU, 0, 0, 1, 1,
                                 NULL, NULL, wc.hInstance, NULL);
        ASSERT_NE(window, nullptr);
        menu = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDR_TRAYMENU));
        popup = GetSubMenu(menu, 0);
        ASSERT_NE(popup, nullptr);
    }
    void TearDown() override {
        user32::set_desktop(nullptr);
        user32::reset_for_tests();
    }
    // Takes every message posted so far, as the program's message loop would.
    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
    }
    HeldDesktop& Held() {
        auto d = std::make_unique<HeldDesktop>();
        HeldDesktop& ref = *d;
        user32::set_desktop(std::move(d));
        return ref;
    }

    HWND window = nullptr;
    HMENU menu = nullptr;
    HMENU popup = nullptr;
};

// ---- MessageBoxA ----

struct BoxCase {
    const char* name;
    UINT type;
    int scripted; // the desktop's answer
    int expected;
};

class MessageBoxAnswers : public PopupAndBox, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxAnswers, ReturnsTheButtonTheUserPressed) {
    const BoxCase& c = GetParam();
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    desk.box_answers.push_back(c.scripted);
    EXPECT_EQ(MessageBoxA(window, "text", "Nalvo", c.type), c.expected);
    ASSERT_EQ(desk.boxes.size(), 1u);
    EXPECT_EQ(desk.boxes[0].type, c.type);
    EXPECT_EQ(desk.boxes[0].owner, window);
}

const BoxCase kBoxCases[] = {
    {"Ok", MB_OK, IDOK, IDOK},
    {"Yes", MB_YESNO, IDYES, IDYES},
    {"No", MB_YESNO, IDNO, IDNO},
    {"NoAsSecondDefault", MB_YESNO | MB_DEFBUTTON2, IDNO, IDNO},
    {"ErrorIcon", MB_OK | MB_ICONERROR, IDOK, IDOK},
};
INSTANTIATE_TEST_SUITE_P(Box, MessageBoxAnswers, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupAndBox, BoxTextsReachTheDesktopAsUtf8) {
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    // "再生に失敗しました。\n対応" in code page 932.
    const char text[] = "\x8d\xc4\x90\xb6\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
                        "\x81\x42\n\x91\xce\x89\x9e";
    MessageBoxA(NULL, text, "Nalvo", MB_OK);
    MessageBoxA(NULL, NULL, NULL, MB_OK);
    ASSERT_EQ(desk.boxes.size(), 2u);
    EXPECT_EQ(desk.boxes[0].text, "再生に失敗しました。\n対応");
    EXPECT_EQ(desk.boxes[0].caption, "Nalvo");
    EXPECT_EQ(desk.boxes[0].owner, nullptr);
    // The platform's caption for a null one, and an empty text.
    EXPECT_EQ(desk.boxes[1].caption, "Error");
    EXPECT_EQ(desk.boxes[1].text, "");
}

TEST_F(PopupAndBox, BoxWithAnOwnerThatIsNoWindowFails) {
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    HWND gone = window;
    DestroyWindow(window);
    EXPECT_EQ(MessageBoxA(gone, "text", "Nalvo", MB_OK), 0);
    EXPECT_TRUE(desk.boxes.empty());
}

// The box stays open until a timer tick has been dispatched and answers it: MessageBoxA returns
// only because its loop goes on dispatching, posted messages first.
TEST_F(PopupAndBox, TimersAndPostedMessagesGoOnWhileABoxIsOpen) {
    HeldDesktop& desk = Held();
    SetTimer(window, 1, 10, NULL);
    PostMessageA(window, WM_USER, 0, 0);
    g_on_timer = [&] { desk.box_done(IDYES); };
    EXPECT_EQ(MessageBoxA(window, "?", "Nalvo", MB_YESNO), IDYES);
    g_seen.push_back("returned");
    EXPECT_EQ(g_seen, (std::vector<std::string>{"user", "timer", "returned"}));
    EXPECT_EQ(desk.box_dismissed, 0);
    KillTimer(window, 1);
}

TEST_F(PopupAndBox, QuitWhileABoxIsOpenTakesItDownAndReachesTheOuterLoop) {
    HeldDesktop& desk = Held();
    SetTimer(window, 1, 10, NULL);
    g_on_timer = [] { PostQuitMessage(5); };
    EXPECT_EQ(MessageBoxA(window, "?", "Nalvo", MB_YESNO), 0);
    EXPECT_EQ(desk.box_dismissed, 1);
    desk.box_done(IDYES); // an answer that comes too late changes nothing
    MSG msg;
    EXPECT_FALSE(GetMessageA(&msg, NULL, 0, 0));
    EXPECT_EQ(msg.wParam, 5u);
    KillTimer(window, 1);
}

// Without a display the real desktop shows nothing: one line on standard error, and 0.
TEST(NoDisplay, BoxIsOneLineOnStandardErrorAndZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            user32::set_desktop(user32::make_real_desktop());
            // "失敗\n対応" in code page 932.
            const int r = MessageBoxA(NULL, "\x8e\xb8\x94\x73\n\x91\xce\x89\x9e", "Nalvo", MB_OK);
            std::exit(r == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^Nalvo: 失敗\n対応\n$");
}

// ---- TrackPopupMenu ----

TEST_F(PopupAndBox, ChosenItemIsPostedAfterTheMenuHasClosed) {
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    desk.menu_choices.push_back(IDM_EXIT);
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, 300, 200, 0,
                               window, NULL));
    g_seen.push_back("returned");
    Pump();
    EXPECT_EQ(g_seen,
              (std::vector<std::string>{"returned", "command " + std::to_string(IDM_EXIT)}));
    ASSERT_EQ(desk.popups.size(), 1u);
    EXPECT_EQ(desk.popups[0].x, 300);
    EXPECT_EQ(desk.popups[0].y, 200);
    EXPECT_EQ(desk.popups[0].items,
              (std::vector<std::string>{"Now loading...", "-", "バージョン情報", "終了"}));
}

struct PopupCase {
    const char* name;
    UINT flags;
    UINT choice;
    BOOL result;
    bool posted;
};

class PopupResults : public PopupAndBox, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(PopupResults, ReturnAndPostAsThePlatform) {
    const PopupCase& c = GetParam();
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    desk.menu_choices.push_back(c.choice);
    EXPECT_EQ(TrackPopupMenu(popup, c.flags, 10, 10, 0, window, NULL), c.result);
    Pump();
    const std::vector<std::string> none;
    const std::vector<std::string> command = {"command " + std::to_string(c.choice)};
    EXPECT_EQ(g_seen, c.posted ? command : none);
}

const PopupCase kPopupCases[] = {
    {"Chosen", 0, IDM_VERSION, TRUE, true},
    {"NothingChosen", 0, 0, TRUE, false},
    {"ReturnCmdGivesTheIdAndPostsNothing", TPM_RETURNCMD, IDM_VERSION, IDM_VERSION, false},
    {"ReturnCmdNothingChosen", TPM_RETURNCMD, 0, 0, false},
};
INSTANTIATE_TEST_SUITE_P(Popup, PopupResults, ::testing::ValuesIn(kPopupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopupAndBox, PopupOfNoMenuOrForNoWindowFails) {
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x7777), 0, 0, 0, 0, window, NULL));
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, reinterpret_cast<HWND>(0x7777), NULL));
    DestroyMenu(menu);
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, window, NULL));
    EXPECT_TRUE(desk.popups.empty());
}

// While the menu is open the window goes on working: timers tick, the menu changes, and a second
// popup is refused, as the platform allows one at a time.
TEST_F(PopupAndBox, WindowWorksWhileTheMenuIsOpenAndASecondOneIsRefused) {
    HeldDesktop& desk = Held();
    SetTimer(window, 1, 10, NULL);
    BOOL second = TRUE;
    g_on_timer = [&] {
        CheckMenuItem(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_CHECKED);
        second = TrackPopupMenu(popup, 0, 0, 0, 0, window, NULL);
        desk.popup_done(IDM_PROGRESS);
    };
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 1, 2, 0, window, NULL));
    EXPECT_FALSE(second);
    EXPECT_EQ(desk.popups.size(), 1u);
    EXPECT_EQ(desk.changes, (std::vector<std::string>{"[x] Now loading..."}));
    KillTimer(window, 1);
    g_seen.clear();
    Pump();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command " + std::to_string(IDM_PROGRESS)}));
}

// The end of play while the menu is open ends the program: the quit takes the menu down, nothing
// is posted, and the outer loop still ends.
TEST_F(PopupAndBox, QuitWhileTheMenuIsOpenTakesItDown) {
    HeldDesktop& desk = Held();
    SetTimer(window, 1, 10, NULL);
    g_on_timer = [&] {
        DestroyMenu(menu);
        PostQuitMessage(0);
    };
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 1, 2, 0, window, NULL));
    EXPECT_EQ(desk.popup_dismissed, 1);
    desk.popup_done(IDM_EXIT); // too late: nothing comes of it
    KillTimer(window, 1);
    MSG msg;
    EXPECT_FALSE(GetMessageA(&msg, NULL, 0, 0));
    // The popup is over: another one may open.
    user32::ScriptedDesktop& next = user32::use_scripted_desktop();
    HMENU again = GetSubMenu(LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDR_TRAYMENU)), 0);
    EXPECT_TRUE(TrackPopupMenu(again, 0, 1, 2, 0, window, NULL));
    EXPECT_EQ(next.popups.size(), 1u);
}

// ---- TrackPopupMenu into the tray host's own menu ----

// A tray host's menu, as the tray hands it to user32: it records what it is shown.
class FakeHostMenu : public user32::HostMenu {
  public:
    ~FakeHostMenu() override { user32::host_menu_forget(*this); }
    void show(const std::vector<user32::HostMenuItem>& items) override {
        std::vector<std::string> texts;
        for (const auto& item : items) {
            texts.push_back((item.flags & MF_SEPARATOR) ? "-" : item.label);
        }
        shown.push_back(texts);
    }
    void item_changed(size_t index, const user32::HostMenuItem& item) override {
        changes.push_back(std::to_string(index) + " " + item.label +
                          ((item.flags & MF_CHECKED) ? " [x]" : ""));
    }
    std::vector<std::vector<std::string>> shown;
    std::vector<std::string> changes;
};

// The host opened its menu: TrackPopupMenu feeds it instead of showing one, what the window
// changes meanwhile reaches it, and the host's choice is posted after the call has returned.
TEST_F(PopupAndBox, HostsOpenMenuTakesThePopupLiveAndItsChoiceIsPostedAfter) {
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    FakeHostMenu host;
    user32::host_menu_opened(host, window);
    SetTimer(window, 1, 10, NULL);
    g_on_timer = [&] {
        ModifyMenuA(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_STRING, IDM_PROGRESS, "25% a&b_c.wav");
        CheckMenuItem(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_CHECKED);
        user32::host_menu_closed(host, IDM_PROGRESS);
    };
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 1, 2, 0, window, NULL));
    g_seen.push_back("returned");
    KillTimer(window, 1);
    Pump();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"timer", "returned",
                                                "command " + std::to_string(IDM_PROGRESS)}));
    EXPECT_TRUE(desk.popups.empty());
    EXPECT_EQ(host.shown, (std::vector<std::vector<std::string>>{
                              {"Now loading...", "-", "バージョン情報", "終了"}}));
    EXPECT_EQ(host.changes, (std::vector<std::string>{"0 25% a_b__c.wav", "0 25% a_b__c.wav [x]"}));
    // Over: a change no longer reaches the host.
    CheckMenuItem(popup, IDM_PROGRESS, MF_BYCOMMAND | MF_UNCHECKED);
    EXPECT_EQ(host.changes.size(), 2u);
}

// A host that tells of no close: its next opening closes the menu and tells the window of a right
// click in one turn of the main context. The popup ends before the window hears of the click, so
// that the click's TrackPopupMenu is not one inside the other, which would fail.
TEST_F(PopupAndBox, HostsCloseAndAMessageInOneTurnEndThePopupFirst) {
    user32::use_scripted_desktop();
    FakeHostMenu host;
    user32::host_menu_opened(host, window);
    struct Turn {
        FakeHostMenu* host;
        HWND window;
    } turn{&host, window};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* t = static_cast<Turn*>(data);
            user32::host_menu_closed(*t->host, 0);
            PostMessageA(t->window, WM_USER, 0, 0);
            return G_SOURCE_REMOVE;
        },
        &turn);
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 1, 2, 0, window, NULL));
    g_seen.push_back("returned");
    Pump();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"returned", "user"}));
}

// The host's menu holds no input: a box it was opened over can be answered while it is open (or
// never told closed). The popup then ends unchosen, so that the box returns.
TEST_F(PopupAndBox, HostsMenuOverABoxEndsUnchosenWhenTheBoxIsAnswered) {
    HeldDesktop& desk = Held();
    FakeHostMenu host;
    SetTimer(window, 1, 10, NULL);
    BOOL tracked = FALSE;
    g_on_timer = [&] {
        user32::host_menu_opened(host, window);
        g_on_timer = [&] { desk.box_done(IDOK); }; // at the next tick, inside the popup
        tracked = TrackPopupMenu(popup, 0, 1, 2, 0, window, NULL);
        g_seen.push_back("popup returned");
    };
    EXPECT_EQ(MessageBoxA(window, "text", "Nalvo", MB_OK), IDOK);
    g_seen.push_back("box returned");
    KillTimer(window, 1);
    Pump();
    EXPECT_TRUE(tracked);
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(g_seen,
              (std::vector<std::string>{"timer", "timer", "popup returned", "box returned"}));
}

enum class Before { Nothing, Closed, Chosen, Forgotten, OtherWindow };

struct HostCase {
    const char* name;
    Before before;    // what happened between the host's opening and TrackPopupMenu
    UINT during;      // the host's answer while TrackPopupMenu runs (host cases only)
    bool fed_to_host; // TrackPopupMenu fed the host's menu
    bool own_popup;   // it showed the layer's own popup instead
    UINT posted;      // the command posted, 0 for none
};

class HostMenuCases : public PopupAndBox, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostMenuCases, TrackPopupMenuFollowsTheHost) {
    const HostCase& c = GetParam();
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    desk.menu_choices.push_back(IDM_VERSION); // the layer's own popup, where it shows
    FakeHostMenu host;
    const HWND other = CreateWindowExA(0, "popup_box_test", "other", 0, 0, 0, 1, 1, NULL, NULL,
                                       GetModuleHandleA(NULL), NULL);
    user32::host_menu_opened(host, c.before == Before::OtherWindow ? other : window);
    if (c.before == Before::Closed) {
        user32::host_menu_closed(host, 0);
    } else if (c.before == Before::Chosen) {
        user32::host_menu_closed(host, IDM_EXIT);
    } else if (c.before == Before::Forgotten) {
        user32::host_menu_forget(host);
    }
    SetTimer(window, 1, 10, NULL);
    g_on_timer = [&] { user32::host_menu_closed(host, c.during); };
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 1, 2, 0, window, NULL));
    KillTimer(window, 1);
    g_seen.clear();
    Pump();
    EXPECT_EQ(host.shown.size(), c.fed_to_host ? 1u : 0u);
    EXPECT_EQ(desk.popups.size(), c.own_popup ? 1u : 0u);
    const std::vector<std::string> none;
    const std::vector<std::string> command = {"command " + std::to_string(c.posted)};
    EXPECT_EQ(g_seen, c.posted != 0 ? command : none);
}

const HostCase kHostCases[] = {
    {"ClosedWithNothingChosen", Before::Nothing, 0, true, false, 0},
    {"ItemChosen", Before::Nothing, IDM_VERSION, true, false, IDM_VERSION},
    // The program came after the host's menu had closed: the host learns the menu for its next
    // opening, nothing opens, and nothing or the host's choice is posted.
    {"ClosedBeforeThePopupCame", Before::Closed, 0, true, false, 0},
    {"ChosenBeforeThePopupCame", Before::Chosen, 0, true, false, IDM_EXIT},
    // Not the host's: the layer's own popup shows (and the scripted user chooses the version).
    {"HostAskedForOurOwnPopup", Before::Forgotten, 0, false, true, IDM_VERSION},
    {"OpenedForAnotherWindow", Before::OtherWindow, 0, false, true, IDM_VERSION},
};
INSTANTIATE_TEST_SUITE_P(Host, HostMenuCases, ::testing::ValuesIn(kHostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- GetCursorPos, SetForegroundWindow ----

TEST_F(PopupAndBox, CursorIsTheTrayHostsPointOnceThenThePointer) {
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    desk.cursor = {640, 12};
    user32::set_pointer_hint({1270, 790});
    POINT p{};
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 1270);
    EXPECT_EQ(p.y, 790);
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 640);
    EXPECT_EQ(p.y, 12);
    EXPECT_FALSE(GetCursorPos(NULL));
}

TEST_F(PopupAndBox, ForegroundOnlyForAWindow) {
    user32::ScriptedDesktop& desk = user32::use_scripted_desktop();
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(0x7777)));
    EXPECT_EQ(desk.foreground, nullptr);
    EXPECT_TRUE(SetForegroundWindow(window));
    EXPECT_EQ(desk.foreground, window);
}

} // namespace
