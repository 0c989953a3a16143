// startup_test.cpp: the GUI entry's paths, from the command line to the exit status.
#include "harness.h"

#include "kernel32/kernel32_private.h"

#include "temp_dir.h"

#include <glib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const test_support::CallPattern kIconDeleted{"shell32", "Shell_NotifyIconA", {V::hex(NIM_DELETE)}};

class Startup : public ProgramTest {
  protected:
    int Run(std::vector<std::string> args, int show = SW_SHOWNORMAL) {
        args.insert(args.begin(), "nalvo_120");
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        kernel32::set_args(static_cast<int>(args.size()), argv.data());
        return WinMain(GetModuleHandleA(NULL), NULL, GetCommandLineA(), show);
    }

    std::string TempFile(const char* name) {
        std::string path = scratch_.file(name);
        std::ofstream(path) << "RIFF";
        return path;
    }

    const test_support::TempDir scratch_{"nalvo-startup"};
};

TEST_F(Startup, EmptyTailRemovesTheIconAndEnds) {
    EXPECT_EQ(Run({}), 0);
    EXPECT_TRUE(Commands().empty());
    ASSERT_EQ(tray->events.size(), 3u);
    EXPECT_EQ(tray->events[2].kind, shell32::ScriptedTray::Event::Delete);
    EXPECT_TRUE(tray->icons.empty());
}

TEST_F(Startup, EmptyTailMakesTheOfferWhileTheIconAndTheTimerLive) {
    desk->open_ms = 450;
    size_t icons_while_open = 0;
    desk->while_open = [&] { icons_while_open += tray->icons.size(); };
    EXPECT_EQ(Run({}), 0); // the scripted desktop answers the question with No
    ASSERT_EQ(desk->boxes.size(), 2u);
    EXPECT_EQ(desk->boxes[0].text,
              U8(u8"再生するにはファイルをドロップまたは「送る」を利用して下さい。"));
    EXPECT_EQ(desk->boxes[1].text, U8(u8"このソフトを「送る」に追加しますか？"));
    EXPECT_EQ(desk->boxes[1].type, (UINT)MB_YESNO);
    EXPECT_EQ(icons_while_open, 2u);
    // The poll timer ticked while the boxes were up (it asks the device for its mode).
    EXPECT_GE(Count({"winmm", "mciSendStringA", {V::text("status BGM mode")}}), 1u);
    // The icon goes after the offer.
    EXPECT_LT(Find({"user32", "MessageBoxA"}), Find(kIconDeleted));
    EXPECT_TRUE(tray->icons.empty());
}

TEST_F(Startup, FailedOpenStillSendsPlayThenTellsThenCloses) {
    media->open_result = MCIERR_INVALID_FILE;
    std::string path = TempFile("broken.mid");
    EXPECT_EQ(Run({path}), 0);
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"open \"" + path + "\" alias BGM", "set BGM time format ms",
                                        "play BGM notify", "close BGM"}));
    ASSERT_EQ(desk->boxes.size(), 1u);
    EXPECT_EQ(desk->boxes[0].owner, PlayerState.window);
    EXPECT_EQ(desk->boxes[0].caption, "Nalvo");
    EXPECT_EQ(desk->boxes[0].text,
              U8(u8"再生に失敗しました。\n対応しているファイルを指定して下さい。"));
    EXPECT_EQ(desk->boxes[0].type, (UINT)MB_OK);
    // The box comes after the play and before the close; the icon goes last.
    const test_support::CallPattern play{"winmm", "mciSendStringA", {V::text("play BGM notify")}};
    const test_support::CallPattern close{"winmm", "mciSendStringA", {V::text("close BGM")}};
    EXPECT_LT(Find(play), Find({"user32", "MessageBoxA"}));
    EXPECT_LT(Find({"user32", "MessageBoxA"}), Find(close));
    EXPECT_LT(Find(close), Find(kIconDeleted));
    EXPECT_TRUE(tray->icons.empty());
    EXPECT_STREQ(PlayerState.displayName, "broken.mid");
}

struct RefusedCase {
    const char* name;
    std::string argument;
};

// Paths that get no open command: one too long for the buffers, and one whose double quote would
// end the quoted name early and change what the command says.
class Refused : public Startup, public testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, GetTheFailureMessageAndNoOpenCommand) {
    // The line as the platform's shell would pass it: argv can't carry a raw double quote here.
    kernel32::set_command_line("nalvo_120.exe " + GetParam().argument);
    EXPECT_EQ(WinMain(GetModuleHandleA(NULL), NULL, GetCommandLineA(), SW_SHOWNORMAL), 0);
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"set BGM time format ms", "play BGM notify", "close BGM"}));
    ASSERT_EQ(desk->boxes.size(), 1u);
    EXPECT_TRUE(tray->icons.empty());
}

INSTANTIATE_TEST_SUITE_P(Startup, Refused,
                         testing::Values(RefusedCase{"quote_inside", "a\"b.mid"},
                                         RefusedCase{"path_too_long", std::string(512, 'a')},
                                         RefusedCase{"command_too_long", std::string(495, 'a')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, LongestPathThatFitsIsOpened) {
    media->open_result = MCIERR_FILE_NOT_FOUND;
    std::string path = "/" + std::string(493, 'a');
    Run({path});
    ASSERT_FALSE(Commands().empty());
    EXPECT_EQ(Commands()[0], "open \"" + path + "\" alias BGM");
}

TEST_F(Startup, PlaysToTheEndAndExitsWithTheQuitCode) {
    media->length_ms = 1000;
    std::string path = TempFile("song.mid");
    // The file ends while the message loop runs.
    g_timeout_add(
        50,
        [](gpointer m) -> gboolean {
            static_cast<winmm::ScriptedMedia*>(m)->finish();
            return G_SOURCE_REMOVE;
        },
        media);
    EXPECT_EQ(Run({path}, SW_SHOWMAXIMIZED), 0);
    EXPECT_EQ(Commands(),
              (std::vector<std::string>{"open \"" + path + "\" alias BGM", "set BGM time format ms",
                                        "play BGM notify", "close BGM"}));
    EXPECT_TRUE(desk->boxes.empty());
    EXPECT_STREQ(PlayerState.displayName, "song.mid");
    // Whatever the start asked for, the window was never shown.
    EXPECT_EQ(GetWindowLongA(PlayerState.window, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_NE(Find({"user32", "ShowWindow", {V::ptr(PlayerState.window), V::num(SW_HIDE)}}),
              std::string::npos);
}

TEST_F(Startup, MissingFileLeavesTheNameEmptyAndStillOpens) {
    media->open_result = MCIERR_FILE_NOT_FOUND;
    Run({"/nonexistent/dir/x.mid"});
    EXPECT_STREQ(PlayerState.displayName, "");
    EXPECT_EQ(Commands()[0], "open \"/nonexistent/dir/x.mid\" alias BGM");
}

TEST_F(Startup, TwoQuotesGiveAnEmptyPath) {
    media->open_result = MCIERR_FILE_NOT_FOUND;
    Run({""});
    EXPECT_EQ(Commands()[0], "open \"\" alias BGM");
    EXPECT_EQ(desk->boxes.size(), 1u);
}

TEST_F(Startup, ClassThatCannotBeRegisteredEndsWithAMessage) {
    CreatePlayer(); // the class is taken
    calls.clear();
    tray->events.clear();
    EXPECT_EQ(Run({"x.mid"}), 0);
    ASSERT_EQ(desk->boxes.size(), 1u);
    EXPECT_EQ(desk->boxes[0].owner, nullptr);
    EXPECT_EQ(desk->boxes[0].text, U8(u8"初期化エラー"));
    EXPECT_EQ(desk->boxes[0].caption, "Nalvo");
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Count({"user32", "CreateWindowExA"}), 0u);
}

TEST_F(Startup, MenuWorksWhileTheFailureMessageIsUp) {
    media->open_result = MCIERR_INVALID_FILE;
    desk->open_ms = 500;
    desk->while_open = [this] {
        // The icon is there while the box is up, and its menu's exit runs the ending at once.
        ASSERT_EQ(tray->icons.size(), 1u);
        SendMessageA(PlayerState.window, WM_COMMAND, IDM_PROGRESS, 0);
        PostMessageA(PlayerState.window, WM_COMMAND, IDM_EXIT, 0);
    };
    EXPECT_EQ(Run({"x.mid"}), 0);
    EXPECT_EQ(PlayerState.repeat, 1);
    EXPECT_EQ(Count({"user32", "DestroyMenu"}), 1u);
    // The start-up still finishes its own path: the close and the icon's removal come again.
    EXPECT_EQ(Commands().back(), "close BGM");
}

} // namespace
