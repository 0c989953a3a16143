// dialog_test.cpp: the dialog template as the build stores it, and DialogBoxParamA on a scripted
// desktop: the layout in pixels from the font's base units, the messages the procedure gets and
// when, the user's keys, a quit that ends it, and the frame GetWindowRect reports.
#include <windows.h>

#include "resource.h"
#include "user32/dialog_template.h"
#include "user32/resources.h"
#include "user32/user32_private.h"

#include "core/core_private.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

user32::ResourceBytes AboutTemplate() {
    return user32::find_resource(GetModuleHandleA(NULL), RT_DIALOG, MAKEINTRESOURCEA(IDD_ABOUT));
}

TEST(DialogTemplate, TheAboutDialogAsTheBuildStoresIt) {
    const user32::ResourceBytes bytes = AboutTemplate();
    const auto t = user32::read_dialog_template(bytes.data, bytes.size);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->style, 0x80C800C0u);
    EXPECT_EQ(t->ex_style, 0u);
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{0, 0, 192, 64}));
    EXPECT_TRUE(!t->menu.is_ordinal && t->menu.text.empty());
    EXPECT_TRUE(!t->window_class.is_ordinal && t->window_class.text.empty());
    EXPECT_EQ(core::utf16_to_utf8(t->title), U8(u8"バージョン情報"));
    EXPECT_EQ(t->point_size, 9);
    // Full-width M, S and P, with a half-width space after the S.
    EXPECT_EQ(t->face, u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");
    ASSERT_EQ(t->items.size(), 3u);

    struct Expected {
        std::uint16_t window_class, id;
        std::vector<int> place;
        DWORD style;
    };
    const Expected expected[] = {
        {user32::kStaticClass, IDC_ABOUT_ICON, {8, 8, 24, 24}, 0x50000003},
        {user32::kStaticClass, 0xFFFF, {32, 8, 180, 24}, 0x50020000},
        {user32::kButtonClass, IDC_ABOUT_OK, {72, 36, 50, 14}, 0x50010001},
    };
    for (size_t i = 0; i < 3; i++) {
        const user32::DialogItemTemplate& item = t->items[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(item.window_class.is_ordinal);
        EXPECT_EQ(item.window_class.ordinal, expected[i].window_class);
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}), expected[i].place);
        EXPECT_EQ(item.style, expected[i].style);
        EXPECT_EQ(item.ex_style, 0u);
        EXPECT_TRUE(item.creation_data.empty());
    }
    // The icon by its resource number; two lines of text; the button's label.
    EXPECT_TRUE(t->items[0].title.is_ordinal);
    EXPECT_EQ(t->items[0].title.ordinal, IDI_APP);
    const std::string text = core::utf16_to_utf8(t->items[1].title.text);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Nalvo Version 1.20");
    EXPECT_NE(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\n', text.find('\n') + 1), std::string::npos);
    EXPECT_EQ(t->items[2].title.text, u"OK");
}

TEST(DialogTemplate, EveryShortenedTemplateIsRefused) {
    const user32::ResourceBytes bytes = AboutTemplate();
    ASSERT_GT(bytes.size, 0u);
    // The last item ends with its creation-data size word; nothing shorter is a whole template.
    for (size_t size = 0; size + 2 < bytes.size; size++) {
        std::vector<unsigned char> copy(bytes.data, bytes.data + size);
        EXPECT_FALSE(user32::read_dialog_template(copy.data(), copy.size()).has_value()) << size;
    }
    // The extended form starts with version 1 and 0xFFFF.
    std::vector<unsigned char> extended(bytes.data, bytes.data + bytes.size);
    extended[0] = 1;
    extended[1] = 0;
    extended[2] = extended[3] = 0xFF;
    EXPECT_FALSE(user32::read_dialog_template(extended.data(), extended.size()).has_value());
}

// What the dialog procedure got, in order: "init", "command <wParam> <lParam is a control>",
// "close", "destroy", each with whether the dialog was on screen by then.
std::vector<std::string> g_seen;
user32::ScriptedDesktop* g_desk = nullptr;
HWND g_focus_given = nullptr;
BOOL g_handle_close = TRUE;

std::string OnScreen() {
    return !g_desk->dialogs.empty() && g_desk->dialogs.back().focus >= 0 ? " shown" : "";
}

INT_PTR CALLBACK Recorder(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            g_seen.push_back("init " + std::to_string(lParam) + OnScreen());
            g_focus_given = reinterpret_cast<HWND>(wParam);
            MoveWindow(dialog, 100, 50, 0, 0, TRUE);
            return TRUE;
        case WM_COMMAND:
            g_seen.push_back("command " + std::to_string(wParam) +
                             (lParam ? " from a control" : ""));
            if (LOWORD(wParam) == IDC_ABOUT_OK) {
                EndDialog(dialog, 77);
            }
            return TRUE;
        case WM_CLOSE:
            g_seen.push_back("close");
            if (g_handle_close) {
                EndDialog(dialog, 16);
            }
            return g_handle_close;
        case WM_DESTROY:
            g_seen.push_back("destroy");
            return FALSE;
        default:
            return FALSE;
    }
}

class Dialog : public ::testing::Test {
  protected:
    void SetUp() override {
        user32::reset_for_tests();
        g_seen.clear();
        g_focus_given = nullptr;
        g_handle_close = TRUE;
        desk = &user32::use_scripted_desktop();
        g_desk = desk;
        desk->open_ms = 5;
    }
    void TearDown() override {
        user32::set_desktop(nullptr);
        user32::reset_for_tests();
    }
    INT_PTR Run(LPARAM param = 0) {
        return DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ABOUT), NULL, Recorder,
                               param);
    }
    user32::ScriptedDesktop* desk = nullptr;
};

TEST_F(Dialog, LaidOutInPixelsFromTheFontsBaseUnits) {
    // 52 letters 338 pixels wide: 338 / 26 = 13, and (13 + 1) / 2 = 7 pixels per 4 units across;
    // a line of 12 pixels per 8 units down.
    desk->letters_width = 338;
    desk->line_height = 12;
    EXPECT_EQ(Run(), 77);
    EXPECT_EQ(desk->fonts, std::vector<std::string>{"IPAPGothic 12"}); // 9 points at 96 per inch
    ASSERT_EQ(desk->dialogs.size(), 1u);
    const user32::DialogLayout& l = desk->dialogs[0].layout;
    EXPECT_EQ(l.caption, U8(u8"バージョン情報"));
    EXPECT_EQ(l.font_family, "IPAPGothic");
    EXPECT_EQ(l.font_pixels, 12);
    EXPECT_EQ(l.width, 336);
    EXPECT_EQ(l.height, 96);
    EXPECT_TRUE(l.close_box);
    ASSERT_EQ(l.controls.size(), 3u);
    using Kind = user32::DialogControl::Kind;
    auto rect = [](const RECT& r) { return std::vector<LONG>{r.left, r.top, r.right, r.bottom}; };
    // The icon at its own 32 x 32 pixels.
    EXPECT_EQ(l.controls[0].kind, Kind::Icon);
    EXPECT_EQ(l.controls[0].id, IDC_ABOUT_ICON);
    ASSERT_NE(l.controls[0].icon, nullptr);
    EXPECT_EQ(rect(l.controls[0].rect), (std::vector<LONG>{14, 12, 46, 44}));
    // The text, 315 pixels wide, clipped at the dialog's right edge; its line break kept.
    EXPECT_EQ(l.controls[1].kind, Kind::Text);
    EXPECT_EQ(rect(l.controls[1].rect), (std::vector<LONG>{56, 12, 336, 48}));
    EXPECT_EQ(l.controls[1].wrap, 315);
    EXPECT_EQ(l.controls[1].text.rfind("Nalvo Version 1.20\n", 0), 0u);
    // 50 x 14 units: 87.5 rounds to 88, 21 exactly.
    EXPECT_EQ(l.controls[2].kind, Kind::Button);
    EXPECT_EQ(l.controls[2].id, IDC_ABOUT_OK);
    EXPECT_EQ(l.controls[2].text, "OK");
    EXPECT_TRUE(l.controls[2].is_default);
    EXPECT_FALSE(l.controls[0].is_default || l.controls[1].is_default);
    EXPECT_EQ(rect(l.controls[2].rect), (std::vector<LONG>{126, 54, 214, 75}));
}

TEST_F(Dialog, InitBeforeItShowsThenTheFocusOnTheOnlyTabStop) {
    // Escape, then the close box, which the procedure takes.
    desk->dialog_inputs.push_back({IDCANCEL, 0});
    EXPECT_EQ(Run(42), 16);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"init 42", "command 2", "close", "destroy"}));
    EXPECT_EQ(desk->dialogs[0].focus, IDC_ABOUT_OK);
    EXPECT_NE(g_focus_given, nullptr);
    // It showed where WM_INITDIALOG moved it: the frame's corner.
    EXPECT_EQ(desk->dialogs[0].at.x, 100);
    EXPECT_EQ(desk->dialogs[0].at.y, 50);
    EXPECT_TRUE(desk->dialogs[0].gone);
}

TEST_F(Dialog, CloseLeftToTheDefaultBecomesIdCancel) {
    g_handle_close = FALSE;
    desk->dialog_inputs.push_back({0, IDC_ABOUT_OK});
    EXPECT_EQ(Run(), 77);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"init 0", "close", "command 2",
                                                "command 3002 from a control", "destroy"}));
}

INT_PTR CALLBACK MeasuresItself(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        RECT r;
        GetWindowRect(dialog, &r);
        g_seen.push_back(std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
        EndDialog(dialog, 5);
    }
    return message == WM_INITDIALOG;
}

TEST_F(Dialog, WindowRectIsTheOuterFrameBeforeItShows) {
    desk->frame = RECT{2, 20, 3, 4};
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ABOUT), NULL,
                              MeasuresItself, 0),
              5);
    // 336 x 96 inside a frame of 2 + 3 across and 20 + 4 down; ended before it ever showed.
    EXPECT_EQ(g_seen, std::vector<std::string>{"341x120"});
    EXPECT_EQ(desk->dialogs[0].focus, -1);
}

TEST_F(Dialog, AQuitEndsItAndIsPostedAgain) {
    desk->open_ms = 30;
    desk->dialog_inputs.push_back({IDCANCEL, IDCANCEL, IDCANCEL, IDCANCEL, IDCANCEL, IDCANCEL});
    PostQuitMessage(3);
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(desk->dialogs[0].gone);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"init 0", "destroy"}));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Dialog, NoTemplateNoOwnerWindowOrNoDisplayFails) {
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(3999), NULL, Recorder, 0),
              -1);
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_ABOUT),
                              reinterpret_cast<HWND>(0x7777), Recorder, 0),
              -1);
    desk->letters_width = 0; // the font can't be measured
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_FALSE(EndDialog(reinterpret_cast<HWND>(0x7777), 1));
}

} // namespace
