// mci_notify_test.cpp: which MM_MCINOTIFY each sequence of commands and stream events brings,
// with the scripted media device: the end of a play, a play aborted by stop, seek or close,
// superseded by a later request, and a stream that fails.
#include "winmm/media_scripted.h"

#include "mci_test_window.h"

#include "user32/user32_private.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::SequenceIs;
using winmm_test::Notified;

// send issues a command and checks its return code. finish and fail make the scripted stream end
// or break. play_result only stores a code in the script, so it has to come before the send whose
// play is to return it.
enum class Act { send, finish, fail, play_result };
// The values index NotifyTest::windows_, so kNone must stay 0: that slot is never filled, and a
// step that names no window passes a null callback.
enum Target { kNone, kA, kB };

// An aggregate whose defaults let a step such as kFinish give its act alone. Fields an act doesn't
// use are ignored.
struct Step {
    Act act;
    const char* command = nullptr; // for send
    Target window = kNone;         // the callback window passed with it
    MCIERROR result = 0;           // what send returns; the play result to script
};

Step Send(const char* command, Target window = kNone, MCIERROR result = 0) {
    return {Act::send, command, window, result};
}
const Step kFinish{Act::finish};
const Step kFail{Act::fail};
// The code is stored in the script, not compared with anything. The Send that follows must name
// the same code as its own expected result, as failed_play_sets_up_nothing does with
// MCIERR_HARDWARE.
Step PlayFails(MCIERROR err) {
    return {Act::play_result, nullptr, kNone, err};
}

// The window is an index and not a handle because the table is built before SetUp has created any
// window. The device is not stated: these cases only ever open one.
struct Expected {
    Target window;
    WPARAM flags;
};

// posted lists the notifications in the order they must arrive. An empty list is a check too: the
// sequence must post nothing at all.
struct NotifyCase {
    const char* name;
    std::vector<Step> steps; // after "open a.mid alias BGM"
    std::vector<Expected> posted;
};

class NotifyTest : public ::testing::TestWithParam<NotifyCase> {
  protected:
    // The scripted device is installed before the open, so that the open reaches it. The message
    // record is cleared once the windows exist and before any command runs, so it holds only what
    // the sequence brings.
    void SetUp() override {
        script_ = &winmm::use_scripted_media();
        script_->length_ms = 1000;
        windows_[kA] = winmm_test::MakeWindow("A");
        windows_[kB] = winmm_test::MakeWindow("B");
        test_support::Recorded().clear();
        ASSERT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), 0u);
    }
    // Some cases leave a play pending, so the devices are closed while the scripted backend and
    // the windows still exist. Only then is the backend removed and user32 reset. "close all" also
    // succeeds when a case has already closed BGM.
    void TearDown() override {
        mciSendStringA("close all", NULL, 0, NULL);
        winmm::set_media_backend(nullptr);
        user32::reset_for_tests();
    }

    winmm::ScriptedMedia* script_ = nullptr;
    // Slot 0 stays null for kNone; SetUp fills the slots for kA and kB.
    HWND windows_[3] = {};
};

TEST_P(NotifyTest, PostsWhatThePlatformPosts) {
    const NotifyCase& c = GetParam();
    for (const Step& s : c.steps) {
        switch (s.act) {
            case Act::send:
                // The step's window is passed whether or not the command says notify.
                // status_without_notify_posts_nothing relies on this: it hands over kB twice and
                // expects no message. A wrong code doesn't end the sequence, so the notifications
                // are still compared.
                EXPECT_EQ(mciSendStringA(s.command, NULL, 0, windows_[s.window]), s.result)
                    << s.command;
                break;
            case Act::finish:
                script_->finish();
                break;
            case Act::fail:
                script_->fail();
                break;
            case Act::play_result:
                script_->play_result = s.result;
                break;
        }
    }
    std::vector<test_support::Message> expected;
    for (const Expected& e : c.posted) {
        // The device is 1 in every case, since the open in SetUp is the first and identifiers are
        // handed out lowest first.
        expected.push_back(Notified(windows_[e.window], e.flags, 1));
    }
    // Messages are collected once, after the last step, so the order across the whole sequence is
    // checked: in new_request_supersedes, A's MCI_NOTIFY_SUPERSEDED must come before B's
    // MCI_NOTIFY_SUCCESSFUL.
    EXPECT_TRUE(SequenceIs(winmm_test::TakeNotifications(), expected));
}

// A request is used up by its first outcome. In stop_aborts, play sets up a request for A, stop
// posts MCI_NOTIFY_ABORTED and ends it, and the finish that follows finds nothing left to notify.
const NotifyCase kNotifyCases[] = {
    {"end_of_play", {Send("play BGM notify", kA), kFinish}, {{kA, MCI_NOTIFY_SUCCESSFUL}}},
    {"no_notify_asked", {Send("play BGM", kA), kFinish}, {}},
    {"stop_aborts",
     {Send("play BGM notify", kA), Send("stop BGM"), kFinish},
     {{kA, MCI_NOTIFY_ABORTED}}},
    {"seek_aborts",
     {Send("play BGM notify", kA), Send("seek BGM to start")},
     {{kA, MCI_NOTIFY_ABORTED}}},
    {"close_aborts", {Send("play BGM notify", kA), Send("close BGM")}, {{kA, MCI_NOTIFY_ABORTED}}},
    {"stop_after_end_aborts_nothing",
     {Send("play BGM notify", kA), kFinish, Send("stop BGM")},
     {{kA, MCI_NOTIFY_SUCCESSFUL}}},
    {"new_request_supersedes",
     {Send("play BGM notify", kA), Send("play BGM notify", kB), kFinish},
     {{kA, MCI_NOTIFY_SUPERSEDED}, {kB, MCI_NOTIFY_SUCCESSFUL}}},
    {"plain_play_keeps_the_request",
     {Send("play BGM notify", kA), Send("play BGM"), kFinish},
     {{kA, MCI_NOTIFY_SUCCESSFUL}}},
    // An interrupting command that asks for its own notification aborts only.
    {"stop_notify_aborts_and_succeeds",
     {Send("play BGM notify", kA), Send("stop BGM notify", kB)},
     {{kA, MCI_NOTIFY_ABORTED}, {kB, MCI_NOTIFY_SUCCESSFUL}}},
    {"close_notify_aborts_and_succeeds",
     {Send("play BGM notify", kA), Send("close BGM notify", kB)},
     {{kA, MCI_NOTIFY_ABORTED}, {kB, MCI_NOTIFY_SUCCESSFUL}}},
    {"status_notify_supersedes",
     {Send("play BGM notify", kA), Send("status BGM mode notify", kB)},
     {{kA, MCI_NOTIFY_SUPERSEDED}, {kB, MCI_NOTIFY_SUCCESSFUL}}},
    {"status_without_notify_posts_nothing",
     {Send("play BGM notify", kA), Send("status BGM mode", kB), Send("set BGM time format ms", kB)},
     {}},
    {"pause_and_resume_keep_the_request",
     {Send("play BGM notify", kA), Send("pause BGM"), Send("resume BGM"), kFinish},
     {{kA, MCI_NOTIFY_SUCCESSFUL}}},
    {"set_notify_at_once",
     {Send("set BGM time format ms notify", kA)},
     {{kA, MCI_NOTIFY_SUCCESSFUL}}},
    {"stream_failure", {Send("play BGM notify", kA), kFail}, {{kA, MCI_NOTIFY_FAILURE}}},
    // After a failure the next play fails at once and sets up nothing, so a caller that plays
    // again at every notification cannot spin.
    {"play_after_failure_fails",
     {Send("play BGM notify", kA), kFail, Send("stop BGM"), Send("seek BGM to start"),
      Send("play BGM notify", kA, MCIERR_DEVICE_NOT_READY), kFinish},
     {{kA, MCI_NOTIFY_FAILURE}}},
    {"failed_play_sets_up_nothing",
     {PlayFails(MCIERR_HARDWARE), Send("play BGM notify", kA, MCIERR_HARDWARE), kFinish},
     {}},
    // The program's repeat: at each end, stop, seek to the start and play again.
    {"repeat",
     {Send("play BGM notify", kA), kFinish, Send("stop BGM"), Send("seek BGM to start"),
      Send("play BGM notify", kA), kFinish},
     {{kA, MCI_NOTIFY_SUCCESSFUL}, {kA, MCI_NOTIFY_SUCCESSFUL}}},
};

// The case's name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sequences, NotifyTest, ::testing::ValuesIn(kNotifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Opens no device in SetUp, so each test chooses its own and can count on identifiers starting at
// 1.
class NotifyDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        script_ = &winmm::use_scripted_media();
        window_ = winmm_test::MakeWindow("A");
        test_support::Recorded().clear();
    }
    void TearDown() override {
        mciSendStringA("close all", NULL, 0, NULL);
        winmm::set_media_backend(nullptr);
        user32::reset_for_tests();
    }
    winmm::ScriptedMedia* script_ = nullptr;
    HWND window_ = nullptr;
};

// The notification names the device it is about; identifiers are handed out lowest first.
TEST_F(NotifyDeviceTest, NamesTheDevice) {
    // The reply to an open is the device's identifier as decimal text.
    char id[8];
    ASSERT_EQ(mciSendStringA("open a.mid alias one", id, sizeof id, NULL), 0u);
    EXPECT_STREQ(id, "1");
    ASSERT_EQ(mciSendStringA("open b.mid alias two", id, sizeof id, NULL), 0u);
    EXPECT_STREQ(id, "2");
    ASSERT_EQ(mciSendStringA("play two notify", NULL, 0, window_), 0u);
    // Device one has no request pending, so closing it posts nothing and must not disturb the
    // request of device two.
    ASSERT_EQ(mciSendStringA("close one", NULL, 0, NULL), 0u);
    script_->finish();
    EXPECT_TRUE(
        SequenceIs(winmm_test::TakeNotifications(), {Notified(window_, MCI_NOTIFY_SUCCESSFUL, 2)}));
    // Closing one freed identifier 1, so the third open gets 1 and not 3. An open with notify
    // succeeds at once, without any stream event.
    ASSERT_EQ(mciSendStringA("open c.mid alias three notify", id, sizeof id, window_), 0u);
    EXPECT_STREQ(id, "1");
    EXPECT_TRUE(
        SequenceIs(winmm_test::TakeNotifications(), {Notified(window_, MCI_NOTIFY_SUCCESSFUL, 1)}));
}

// "play ... wait" returns once the play has ended, running the main context meanwhile.
TEST_F(NotifyDeviceTest, PlayWaitReturnsAtTheEnd) {
    ASSERT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), 0u);
    // Queued before the play because the play blocks: the callback can run only when the waiting
    // command runs the main context. The lambda captures nothing, as GLib takes a plain function
    // pointer, so the script travels as user data. G_SOURCE_REMOVE makes it run once.
    g_idle_add(
        [](gpointer script) {
            static_cast<winmm::ScriptedMedia*>(script)->finish();
            return G_SOURCE_REMOVE;
        },
        script_);
    ASSERT_EQ(mciSendStringA("play BGM wait notify", NULL, 0, window_), 0u);
    char mode[16];
    ASSERT_EQ(mciSendStringA("status BGM mode", mode, sizeof mode, NULL), 0u);
    EXPECT_STREQ(mode, "stopped");
    EXPECT_TRUE(
        SequenceIs(winmm_test::TakeNotifications(), {Notified(window_, MCI_NOTIFY_SUCCESSFUL, 1)}));
}

} // namespace
