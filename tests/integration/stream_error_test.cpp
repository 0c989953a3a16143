// stream_error_test.cpp: a stream that breaks while it plays. The sound server drops every
// client (its protocol module unloaded), so the sink fails for real: the play's notification is
// MCI_NOTIFY_FAILURE and the next play fails at once. Run under with-pulse, alone: the server is
// of no use afterwards.
#include "media_session.h"

#include "fixtures.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using media_test::OpenCommand;
using media_test::Session;
using media_test::Status;
using media_test::StatusNumber;
using media_test::WaitForPositionPast;

TEST(StreamErrorTest, FailureIsNotifiedAndPlayThenFailsAtOnce) {
    test_support::TempDir dir;
    fixtures::write_wav(dir.file("long.wav"), 20.0, 440);
    Session session;
    ASSERT_EQ(mciSendStringA(OpenCommand(dir.file("long.wav")).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session.window()), 0u);
    ASSERT_GT(WaitForPositionPast(session, "BGM", 0), 0) << "the stream never started";

    ASSERT_EQ(std::system("pactl unload-module module-native-protocol-unix"), 0);
    auto failure = session.WaitForNotify();
    ASSERT_TRUE(failure) << "no MM_MCINOTIFY";
    EXPECT_EQ(failure->flags, WPARAM{MCI_NOTIFY_FAILURE});
    EXPECT_EQ(Status("BGM", "mode"), "not ready");

    // What the program does on every notification with repeat on: nothing of it may start a new
    // play, or post another notification.
    EXPECT_EQ(mciSendStringA("stop BGM", NULL, 0, NULL), 0u);
    EXPECT_EQ(mciSendStringA("seek BGM to start", NULL, 0, NULL), 0u);
    EXPECT_EQ(mciSendStringA("play BGM notify", NULL, 0, session.window()),
              MCIERR_DEVICE_NOT_READY);
    session.Pump(300);
    EXPECT_FALSE(session.Notified());
    EXPECT_EQ(mciSendStringA("close BGM", NULL, 0, NULL), 0u);
}

} // namespace
