// notifyicon_test.cpp: Shell_NotifyIconA on the scripted tray: the record and its versions, icons
// known by window and identifier, the tip's conversion, which tray NIM_ADD picks, and the clicks
// that reach the window as its callback message.
#include <windows.h>
#include <shellapi.h>

#include "resource.h"

#include "core/core_private.h"
#include "shell32/notifyicon_scripted.h"
#include "user32/user32_private.h"

#include "scoped_env.h"
#include "trace_log.h"
#include "tray_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using test_support::lparam;
using test_support::posted;
using test_support::Recorded;
using test_support::SequenceIs;
using test_support::V;
using test_support::wparam;

class NotifyIcon : public testing::Test {
  protected:
    void SetUp() override {
        user32::reset_for_tests();
        tray = &shell32::use_scripted_tray();
        // Any callback message the test picks, not only the program's.
        shell32_test::RegisterTestClass<WM_TRAYNOTIFY, WM_USER>("notifyicon_test");
        window = MakeWindow();
        Recorded().clear();
    }

    void TearDown() override {
        shell32::set_trays(nullptr);
        user32::reset_for_tests();
    }

    static HWND MakeWindow() { return test_support::MakeRecordingWindow("notifyicon_test"); }

    // The record as the program fills it.
    NOTIFYICONDATAA Record(HWND hwnd, UINT id = ID_TRAYICON,
                           UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP, const char* tip = "") {
        NOTIFYICONDATAA nid = shell32_test::ProgramRecord(hwnd, id, flags);
        std::strncpy(nid.szTip, tip, sizeof nid.szTip);
        return nid;
    }

    // Dispatches what the clicks posted; nothing arrives before this runs.
    static const std::vector<test_support::Message>& Pump() {
        test_support::DispatchWaiting();
        return Recorded();
    }

    shell32::ScriptedTray* tray = nullptr;
    HWND window = nullptr;
};

// ---- the record ----

struct RecordCase {
    const char* name;
    bool added_before;
    DWORD message;
    DWORD size;
    BOOL result;
    size_t icons_after;
};

class RecordCases : public NotifyIcon, public testing::WithParamInterface<RecordCase> {};

TEST_P(RecordCases, ResultAndIconsShown) {
    const RecordCase& c = GetParam();
    NOTIFYICONDATAA nid = Record(window);
    if (c.added_before) {
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    }
    nid.cbSize = c.size;
    EXPECT_EQ(Shell_NotifyIconA(c.message, &nid), c.result);
    EXPECT_EQ(tray->icons.size(), c.icons_after);
}

constexpr DWORD kV1 = NOTIFYICONDATAA_V1_SIZE;

INSTANTIATE_TEST_SUITE_P(
    NotifyIcon, RecordCases,
    testing::Values(
        RecordCase{"add", false, NIM_ADD, kV1, TRUE, 1},
        // The layer's own record is wider on amd64; its size reads as the first version.
        RecordCase{"add_own_size", false, NIM_ADD, sizeof(NOTIFYICONDATAA), TRUE, 1},
        RecordCase{"add_short_record", false, NIM_ADD, kV1 - 1, FALSE, 0},
        RecordCase{"add_again", true, NIM_ADD, kV1, FALSE, 1},
        RecordCase{"modify", true, NIM_MODIFY, kV1, TRUE, 1},
        RecordCase{"modify_unknown", false, NIM_MODIFY, kV1, FALSE, 0},
        RecordCase{"delete", true, NIM_DELETE, kV1, TRUE, 0},
        RecordCase{"delete_unknown", false, NIM_DELETE, kV1, FALSE, 0},
        RecordCase{"delete_short_record", true, NIM_DELETE, 0, FALSE, 1},
        RecordCase{"set_version", true, 4 /* NIM_SETVERSION */, kV1, FALSE, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotifyIcon, NullRecordFailsAndIsTraced) {
    test_support::TraceLog log;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, NULL));
    EXPECT_EQ(log.calls,
              (std::vector<core::TraceRecord>{
                  {"shell32", "Shell_NotifyIconA", {V::hex(NIM_DELETE), V::null()}, V::num(0)}}));
}

TEST_F(NotifyIcon, TraceLineShowsTheRecord) {
    NOTIFYICONDATAA nid = Record(window, ID_TRAYICON, NIF_MESSAGE | NIF_ICON | NIF_TIP, "Nalvo");
    test_support::TraceLog log;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    char record[256];
    std::snprintf(record, sizeof record,
                  "{cbSize=88, hWnd=0x%llx, uID=1004, uFlags=0x7, uCallbackMessage=1003, "
                  "hIcon=0x%llx, szTip=\"Nalvo\"}",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(nid.hIcon)));
    EXPECT_EQ(
        log.Calls({{"shell32"}}),
        (std::vector<core::TraceRecord>{
            {"shell32", "Shell_NotifyIconA", {V::hex(NIM_ADD), V::written(record)}, V::num(1)}}));
}

// Icons are told apart by the window and the identifier together.
TEST_F(NotifyIcon, IconsAreKnownByWindowAndIdentifier) {
    HWND other = MakeWindow();
    NOTIFYICONDATAA a = Record(window);
    NOTIFYICONDATAA b = Record(other);
    NOTIFYICONDATAA c = Record(window, ID_TRAYICON + 1);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &a));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &b));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &c));
    std::strcpy(b.szTip, "second");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &b));
    EXPECT_EQ(tray->find(window, ID_TRAYICON)->tip, "");
    EXPECT_EQ(tray->find(other, ID_TRAYICON)->tip, "second");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &a));
    EXPECT_EQ(tray->find(window, ID_TRAYICON), nullptr);
    EXPECT_NE(tray->find(other, ID_TRAYICON), nullptr);
    EXPECT_NE(tray->find(window, ID_TRAYICON + 1), nullptr);
}

// ---- what the icon shows ----

struct TipCase {
    const char* name;
    std::string tip;   // code page 932, up to the field's 64 bytes
    std::string shown; // UTF-8
};

class TipCases : public NotifyIcon, public testing::WithParamInterface<TipCase> {};

TEST_P(TipCases, ShownInUtf8) {
    NOTIFYICONDATAA nid = Record(window);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    std::memset(nid.szTip, 0, sizeof nid.szTip);
    std::memcpy(nid.szTip, GetParam().tip.data(), GetParam().tip.size());
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    EXPECT_EQ(tray->find(window, ID_TRAYICON)->tip, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    NotifyIcon, TipCases,
    testing::Values(TipCase{"ascii", "Nalvo", "Nalvo"},
                    TipCase{"japanese", "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93",
                            "\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3"},
                    // A full field has no room for the NUL; the 64 bytes are the tip.
                    TipCase{"unterminated", std::string(64, 'a'), std::string(64, 'a')},
                    TipCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A modify takes only the fields its flags name.
TEST_F(NotifyIcon, ModifyKeepsWhatItsFlagsLeaveOut) {
    NOTIFYICONDATAA nid = Record(window, ID_TRAYICON, NIF_MESSAGE | NIF_ICON | NIF_TIP, "first");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    EXPECT_EQ(tray->find(window, ID_TRAYICON)->width, 16);

    std::strcpy(nid.szTip, "ignored");
    nid.hIcon = NULL;
    nid.uFlags = NIF_MESSAGE;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    EXPECT_EQ(tray->find(window, ID_TRAYICON)->tip, "first");
    EXPECT_EQ(tray->find(window, ID_TRAYICON)->width, 16);

    nid.uFlags = NIF_ICON; // an icon handle that is no icon shows none
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    EXPECT_EQ(tray->find(window, ID_TRAYICON)->width, 0);
    EXPECT_EQ(tray->find(window, ID_TRAYICON)->updates, 2);
}

// ---- which tray ----

struct ChoiceCase {
    const char* name;
    const char* desktop; // XDG_CURRENT_DESKTOP, or null for unset
    bool watcher_host;   // a StatusNotifierWatcher reports a registered host
    bool tray_owner;     // the XEmbed tray selection has an owner
    char chosen;         // 'S' StatusNotifierItem, 'X' XEmbed, '-' none: NIM_ADD fails
};

class ChoiceCases : public NotifyIcon, public testing::WithParamInterface<ChoiceCase> {
  protected:
    test_support::ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", GetParam().desktop};
};

TEST_P(ChoiceCases, OneIconOnTheChosenTray) {
    const ChoiceCase& c = GetParam();
    auto [s, x] = shell32::use_scripted_trays();
    s.has_host = c.watcher_host;
    x.has_host = c.tray_owner;

    NOTIFYICONDATAA nid = Record(window);
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &nid), c.chosen != '-');
    EXPECT_EQ(s.icons.size(), c.chosen == 'S' ? 1u : 0u);
    EXPECT_EQ(x.icons.size(), c.chosen == 'X' ? 1u : 0u);
    // Without an icon the others fail too, as for an icon never added.
    EXPECT_EQ(Shell_NotifyIconA(NIM_MODIFY, &nid), c.chosen != '-');
    EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &nid), c.chosen != '-');
    EXPECT_TRUE(s.icons.empty() && x.icons.empty());
}

// A registered StatusNotifierItem host takes the icon whatever else there is (its menu is the
// host's own); a tray manager owning the tray selection takes it where there is none; the
// desktop's name changes nothing.
INSTANTIATE_TEST_SUITE_P(
    NotifyIcon, ChoiceCases,
    testing::Values(ChoiceCase{"unset_both", nullptr, true, true, 'S'},
                    ChoiceCase{"xfce_both", "XFCE", true, true, 'S'},
                    ChoiceCase{"kde_both", "KDE", true, true, 'S'},
                    ChoiceCase{"lxqt_both", "LXQt", true, true, 'S'},
                    ChoiceCase{"unset_tray_only", nullptr, false, true, 'X'},
                    ChoiceCase{"gnome_tray_only", "GNOME", false, true, 'X'},
                    ChoiceCase{"unset_watcher_only", nullptr, true, false, 'S'},
                    ChoiceCase{"xfce_watcher_only", "XFCE", true, false, 'S'},
                    ChoiceCase{"ubuntu_gnome_watcher_only", "ubuntu:GNOME", true, false, 'S'},
                    ChoiceCase{"unset_neither", nullptr, false, false, '-'},
                    ChoiceCase{"gnome_neither", "GNOME", false, false, '-'}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- clicks ----

constexpr LPARAM kDown = WM_RBUTTONDOWN;
constexpr LPARAM kUp = WM_RBUTTONUP;

TEST_F(NotifyIcon, ClicksArePostedAsTheCallbackMessage) {
    NOTIFYICONDATAA nid = Record(window);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    ASSERT_TRUE(tray->right_click(window, ID_TRAYICON));
    EXPECT_TRUE(SequenceIs({})); // posted, not sent
    ASSERT_TRUE(tray->left_click(window, ID_TRAYICON));
    EXPECT_TRUE(
        SequenceIs(Pump(), {{WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, kDown},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, kUp},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_LBUTTONDOWN},
                            {WM_TRAYNOTIFY, posted | wparam | lparam, ID_TRAYICON, WM_LBUTTONUP}}));
}

TEST_F(NotifyIcon, ModifiedCallbackMessageIsUsedFromThenOn) {
    NOTIFYICONDATAA nid = Record(window);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    nid.uFlags = NIF_MESSAGE;
    nid.uCallbackMessage = WM_TRAYNOTIFY + 7;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    ASSERT_TRUE(tray->click(window, ID_TRAYICON, WM_RBUTTONDOWN));
    EXPECT_TRUE(
        SequenceIs(Pump(), {{WM_TRAYNOTIFY + 7, posted | wparam | lparam, ID_TRAYICON, kDown}}));
}

struct SilentCase {
    const char* name;
    UINT flags;          // of the NIM_ADD
    bool delete_icon;    // NIM_DELETE before the click
    bool destroy_window; // DestroyWindow before the click
};

class SilentCases : public NotifyIcon, public testing::WithParamInterface<SilentCase> {};

// Clicks that reach nobody: no callback message asked for, the icon gone, the window gone.
TEST_P(SilentCases, NothingReachesTheWindow) {
    const SilentCase& c = GetParam();
    NOTIFYICONDATAA nid = Record(window, ID_TRAYICON, c.flags);
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    if (c.delete_icon) {
        ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
    }
    if (c.destroy_window) {
        DestroyWindow(window);
    }
    EXPECT_EQ(tray->right_click(window, ID_TRAYICON), !c.delete_icon);
    EXPECT_TRUE(SequenceIs(Pump(), {}));
}

INSTANTIATE_TEST_SUITE_P(
    NotifyIcon, SilentCases,
    testing::Values(SilentCase{"no_message_flag", NIF_ICON | NIF_TIP, false, false},
                    SilentCase{"deleted", NIF_MESSAGE | NIF_ICON | NIF_TIP, true, false},
                    SilentCase{"window_destroyed", NIF_MESSAGE | NIF_ICON | NIF_TIP, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
