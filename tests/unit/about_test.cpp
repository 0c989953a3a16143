// about_test.cpp: CenterWindow, AboutDlgProc's table, and the version item running the dialog
// modally, with scripted desktop and media.
#include "harness.h"

#include "about.h"

namespace {

winmm::ScriptedMedia* g_media = nullptr;

// The end of the file, from a timer of its own while the dialog is open.
void CALLBACK EndTheFile(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    g_media->finish();
}

class About : public ProgramTest {
  protected:
    // A window of the size, for CenterWindow: any window's rectangle will do.
    HWND Sized(int width, int height) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "about_test";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "about_test", "", WS_POPUP, 5, 7, width, height, NULL, NULL,
                               wc.hInstance, NULL);
    }

    // The EndDialog calls made.
    std::vector<core::TraceRecord> Ends() const { return Calls({{"user32", "EndDialog"}}); }
};

struct CenterCase {
    const char* name;
    int screen_width, screen_height, width, height;
    int x, y;
};

const CenterCase kCenterCases[] = {
    // Each half truncated on its own: not (1024 - 291) / 2 = 366 and (768 - 125) / 2 = 321.
    {"worked_example", 1024, 768, 291, 125, 367, 322},
    {"even_screen_even_window", 1280, 800, 338, 124, 471, 338},
    {"odd_screen_odd_window", 1025, 769, 291, 125, 367, 322},
    // Wider and taller than the screen: a negative corner, neither clamped nor shrunk.
    {"larger_than_the_screen", 800, 600, 1001, 701, -100, -50},
    {"larger_odd_by_one", 1024, 768, 1025, 769, 0, 0},
};

class Center : public About, public testing::WithParamInterface<CenterCase> {};

TEST_P(Center, PutsTheWindowInTheMiddleOfThePrimaryScreenKeepingItsSize) {
    const CenterCase& c = GetParam();
    desk->width = c.screen_width;
    desk->height = c.screen_height;
    HWND w = Sized(c.width, c.height);
    calls.clear();
    CenterWindow(w);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_EQ(r.bottom - r.top, c.height);
    EXPECT_EQ(
        Calls({{"user32", "GetSystemMetrics"}, {"user32", "MoveWindow"}}),
        (std::vector<core::TraceRecord>{
            {"user32", "GetSystemMetrics", {V::num(0)}, V::num(c.screen_width)},
            {"user32", "GetSystemMetrics", {V::num(1)}, V::num(c.screen_height)},
            {"user32",
             "MoveWindow",
             {V::ptr(w), V::num(c.x), V::num(c.y), V::num(c.width), V::num(c.height), V::num(1)},
             V::num(1)}}));
}

INSTANTIATE_TEST_SUITE_P(About, Center, testing::ValuesIn(kCenterCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ProcCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    INT_PTR returns;
    int ends; // EndDialog's result, or kNoEnd
};

constexpr int kNoEnd = -1;

const ProcCase kProcCases[] = {
    {"ok", WM_COMMAND, IDC_ABOUT_OK, 0, TRUE, 3002},
    {"ok_clicked_from_the_button", WM_COMMAND, MAKELONG(IDC_ABOUT_OK, 0), 0x1234, TRUE, 3002},
    // The notification code is not looked at.
    {"ok_with_any_notification_code", WM_COMMAND, MAKELONG(IDC_ABOUT_OK, 7), 0, TRUE, 3002},
    {"close_box", WM_CLOSE, 0, 0, TRUE, 16},
    // Escape's IDCANCEL does not close it.
    {"escape", WM_COMMAND, IDCANCEL, 0, TRUE, kNoEnd},
    {"other_command", WM_COMMAND, IDOK, 0, TRUE, kNoEnd},
    {"ok_in_the_high_word_only", WM_COMMAND, MAKELONG(IDCANCEL, IDC_ABOUT_OK), 0, TRUE, kNoEnd},
    {"destroy", WM_DESTROY, 0, 0, FALSE, kNoEnd},
    {"timer", WM_TIMER, 1, 0, FALSE, kNoEnd},
    {"user", WM_USER, IDC_ABOUT_OK, 0, FALSE, kNoEnd},
};

class Proc : public About, public testing::WithParamInterface<ProcCase> {};

TEST_P(Proc, AnswersAndEndsAsItsTableSays) {
    const ProcCase& c = GetParam();
    HWND w = Sized(10, 10);
    calls.clear();
    EXPECT_EQ(AboutDlgProc(w, c.message, c.wParam, c.lParam), c.returns);
    std::vector<core::TraceRecord> expected;
    if (c.ends != kNoEnd) {
        expected.push_back({"user32", "EndDialog", {V::ptr(w), V::num(c.ends)}, V::num(0)});
    }
    EXPECT_EQ(Ends(), expected);
}

INSTANTIATE_TEST_SUITE_P(About, Proc, testing::ValuesIn(kProcCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(About, InitDialogCentresAndAsksForTheDefaultFocus) {
    desk->width = 1024;
    desk->height = 768;
    HWND w = Sized(291, 125);
    EXPECT_EQ(AboutDlgProc(w, WM_INITDIALOG, 0, 0), TRUE);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 367);
    EXPECT_EQ(r.top, 322);
    EXPECT_TRUE(Ends().empty());
}

// The version item: the dialog from IDD_ABOUT, modal, owned by the player window.
TEST_F(About, VersionItemRunsTheDialogModallyWithThePlayerAsOwner) {
    HWND w = CreatePlayer();
    calls.clear();
    SendMessageA(w, WM_COMMAND, IDM_VERSION, 0);
    const test_support::CallPattern dialog_box{
        "user32", "DialogBoxParamA", {V::hex(0x400000), V::num(3000), V::ptr(w)}};
    ASSERT_EQ(Count(dialog_box), 1u);
    EXPECT_EQ(calls[Find(dialog_box)].args.back(), V::hex(0));
    EXPECT_EQ(calls[Find(dialog_box)].result, V::num(3002));
    // Centred in WM_INITDIALOG, ended by OK, all before DialogBoxParamA returned and before the
    // command went on to DefWindowProcA.
    const size_t move = Find({"user32", "MoveWindow"});
    const size_t end = Find({"user32", "EndDialog"});
    ASSERT_NE(move, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(move, end);
    EXPECT_LT(end, Find(dialog_box));
    EXPECT_LT(Find(dialog_box), Find({"user32", "DefWindowProcA"}));
    ASSERT_EQ(desk->dialogs.size(), 1u);
    EXPECT_EQ(desk->dialogs[0].layout.caption, U8(u8"バージョン情報"));
    EXPECT_EQ(desk->dialogs[0].focus, IDC_ABOUT_OK);
    EXPECT_TRUE(desk->dialogs[0].gone);
}

TEST_F(About, TimerAndEndOfPlayGoOnWhileTheDialogIsOpenAndTheEndClosesIt) {
    HWND w = CreatePlayer();
    mciSendStringA("open \"a.wav\" alias BGM", NULL, 0, NULL);
    mciSendStringA("play BGM notify", NULL, 0, w);
    // Escape, which leaves it open, then the file ends while it is still up.
    desk->open_ms = 300;
    desk->dialog_inputs.push_back({IDCANCEL, IDCANCEL, IDCANCEL, IDCANCEL, IDCANCEL});
    g_media = media;
    SetTimer(w, 1, 700, EndTheFile);
    calls.clear();
    SendMessageA(w, WM_COMMAND, IDM_VERSION, 0);
    // The quit ended the dialog's loop unanswered, and is there for the outer loop.
    ASSERT_NE(Find({"user32", "DialogBoxParamA"}), std::string::npos);
    EXPECT_EQ(calls[Find({"user32", "DialogBoxParamA"})].result, V::num(0));
    EXPECT_TRUE(Ends().empty());
    EXPECT_TRUE(desk->dialogs[0].gone);
    // The poll timer's ticks came meanwhile.
    EXPECT_GE(Count({"winmm", "mciSendStringA", {V::text("status BGM mode")}}), 2u);
    const size_t quit = Find({"user32", "PostQuitMessage", {V::num(0)}});
    ASSERT_NE(quit, std::string::npos);
    EXPECT_LT(quit, Find({"user32", "DialogBoxParamA"}));
    Pump();
    EXPECT_TRUE(quit_seen);
    EXPECT_EQ(quit_code, 0);
}

TEST_F(About, VersionItemWhileTheDialogIsOpenOpensASecondOne) {
    HWND w = CreatePlayer();
    desk->open_ms = 40;
    // The first waits through two Escapes; the second, opened meanwhile, ends first.
    desk->dialog_inputs.push_back({IDCANCEL, IDCANCEL, IDCANCEL, IDC_ABOUT_OK});
    desk->dialog_inputs.push_back({IDC_ABOUT_OK});
    PostMessageA(w, WM_COMMAND, IDM_VERSION, 0);
    calls.clear();
    SendMessageA(w, WM_COMMAND, IDM_VERSION, 0);
    std::vector<core::TraceRecord> boxes = Calls({{"user32", "DialogBoxParamA"}});
    ASSERT_EQ(boxes.size(), 2u);
    for (const core::TraceRecord& b : boxes) {
        EXPECT_EQ(b.result, V::num(3002)) << testing::PrintToString(b);
    }
    ASSERT_EQ(desk->dialogs.size(), 2u);
    std::vector<core::TraceRecord> ends = Ends();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NE(ends[0], ends[1]); // two dialogs, the inner one ended first
    EXPECT_TRUE(desk->dialogs[0].gone && desk->dialogs[1].gone);
    EXPECT_FALSE(quit_seen);
}

} // namespace
