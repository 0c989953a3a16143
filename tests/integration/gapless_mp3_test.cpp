// gapless_mp3_test.cpp: an MP3 whose encoder recorded its delay and padding (LAME's Info tag, as
// ffmpeg's libmp3lame writes it), on the real device into the private server's null sink (run
// under with-pulse): it plays exactly its own second of sound, and the program's repeat joins its
// last sample to its first.
#include "media_session.h"

#include "fixtures.h"
#include "temp_dir.h"
#include "recorder.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using media_test::OpenCommand;
using media_test::Session;

// LAME's Info tag, written by ffmpeg's libmp3lame (the encoder GStreamer's lamemp3enc wraps
// writes none).
void write_lame_mp3(const std::string& wav, const std::string& mp3) {
    std::vector<const char*> argv{"ffmpeg", "-y",        "-loglevel", "error",
                                  "-i",     wav.c_str(), "-c:a",      "libmp3lame",
                                  "-b:a",   "192k",      mp3.c_str(), nullptr};
    gint status = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                             G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                             &error))
        << (error ? error->message : "");
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "ffmpeg failed";
}

class GaplessMp3Test : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::write_wav(dir_.file("tone.wav"), 1.0, 440);
        write_lame_mp3(dir_.file("tone.wav"), path_);
    }
    void TearDown() override { mciSendStringA("close all", NULL, 0, NULL); }

    // Plays the file from the start as many times as the program's repeat would.
    void Play(int times) {
        ASSERT_EQ(mciSendStringA(OpenCommand(path_).c_str(), NULL, 0, NULL), 0u);
        for (int round = 0; round < times; round++) {
            if (round > 0) {
                ASSERT_EQ(mciSendStringA("stop BGM", NULL, 0, NULL), 0u);
                ASSERT_EQ(mciSendStringA("seek BGM to start", NULL, 0, NULL), 0u);
            }
            ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
            auto end = session_.WaitForNotify();
            ASSERT_TRUE(end) << "round " << round;
            ASSERT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL}) << "round " << round;
        }
        // The end is told ahead of the last sound: it plays out, and reaches the recorder,
        // before the close.
        session_.Pump(600);
        ASSERT_EQ(mciSendStringA("close BGM", NULL, 0, NULL), 0u);
    }

    test_support::TempDir dir_;
    std::string path_ = dir_.file("tone.mp3");
    Session session_;
};

TEST_F(GaplessMp3Test, PlaysExactlyItsOwnSamples) {
    fixtures::MonitorRecorder recorder(dir_.file("out.wav"));
    Play(1);
    ASSERT_TRUE(recorder.stop());
    int rate = 0;
    const std::vector<float> level = fixtures::wav_level(recorder.path(), rate);
    const fixtures::Span heard = fixtures::sounding(level);
    ASSERT_GT(rate, 0);
    // Neither the encoder's silence (45 ms of it) nor a cut: a second, to within the few ms a
    // sound server may drop when the play starts late (PulseAudio 17 drops up to 3 ms).
    EXPECT_NEAR(static_cast<double>(heard.last - heard.first), rate, rate / 200.0);
    EXPECT_EQ(mciSendStringA(OpenCommand(path_).c_str(), NULL, 0, NULL), 0u);
    EXPECT_EQ(media_test::StatusNumber("BGM", "length"), 1000);
}

TEST_F(GaplessMp3Test, TheRepeatJoinsTheEndToTheStart) {
    fixtures::MonitorRecorder recorder(dir_.file("out.wav"));
    Play(3);
    ASSERT_TRUE(recorder.stop());
    int rate = 0;
    const std::vector<float> level = fixtures::wav_level(recorder.path(), rate);
    const fixtures::Span heard = fixtures::sounding(level);
    ASSERT_GT(rate, 0);
    // Three seconds, to within the few ms a sound server may drop when the play starts late;
    // each restart's silence is looked at on its own, to the ms.
    EXPECT_NEAR(static_cast<double>(heard.last - heard.first), 3.0 * rate, rate / 200.0);
    // Nothing quieter than a sine's zero crossing anywhere, restarts included: under a
    // millisecond.
    EXPECT_LT(fixtures::longest_quiet(level, heard.first, heard.last), size_t(rate) / 1000);
}

} // namespace
