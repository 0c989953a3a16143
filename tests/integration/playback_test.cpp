// playback_test.cpp: the real media device playing generated files through GStreamer into the
// private PulseAudio server's null sink (run under with-pulse): the play reaches its end with
// MCI_NOTIFY_SUCCESSFUL, the status replies follow the stream, sound comes out of the sink, and
// the program's repeat (stop, seek to start, play) plays it again.
#include "media_session.h"

#include "fixtures.h"
#include "temp_dir.h"
#include "recorder.h"
#include "smf_builder.h"

#include "core/core_private.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using media_test::OpenCommand;
using media_test::Session;
using media_test::Status;
using media_test::StatusNumber;
using media_test::WaitForPositionPast;

// Well above the null sink's digital silence, well below any of these tones.
constexpr double kSilenceRms = 0.003;

struct Format {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> write;
    long length_ms;    // what the file holds
    long tolerance_ms; // encoders pad a little
};

const Format kFormats[] = {
    {"wav", "tone.wav", [](const std::string& p) { fixtures::write_wav(p, 1.0, 440); }, 1000, 5},
    {"midi", "tune.mid",
     [](const std::string& p) { fixtures::write_midi(p, fixtures::one_second_tune()); }, 1000, 0},
    // A RIFF MIDI file (the Standard MIDI File wrapped in RIFF).
    {"rmi", "tune.rmi",
     [](const std::string& p) {
         fixtures::write_bytes(p,
                               smf::riff_midi(fixtures::midi_bytes(fixtures::one_second_tune())));
     },
     1000, 0},
    {"mp3", "tone.mp3",
     [](const std::string& p) { fixtures::write_encoded(p, fixtures::Encoding::mp3, 1.0, 440); },
     1000, 120},
    {"ogg", "tone.ogg",
     [](const std::string& p) {
         fixtures::write_encoded(p, fixtures::Encoding::ogg_vorbis, 1.0, 440);
     },
     1000, 60},
    {"flac", "tone.flac",
     [](const std::string& p) { fixtures::write_encoded(p, fixtures::Encoding::flac, 1.0, 440); },
     1000, 20},
};

class PlaybackTest : public ::testing::TestWithParam<Format> {
  protected:
    void SetUp() override {
        path_ = dir_.file(GetParam().file);
        GetParam().write(path_);
    }
    void TearDown() override { mciSendStringA("close all", NULL, 0, NULL); }

    // Opens the file as the program does; the reply is the device identifier.
    LPARAM Open() {
        char id[15] = "";
        EXPECT_EQ(mciSendStringA(OpenCommand(path_).c_str(), id, sizeof id, NULL), 0u);
        EXPECT_EQ(mciSendStringA("set BGM time format ms", NULL, 0, session_.window()), 0u);
        return std::stol("0" + std::string(id));
    }

    test_support::TempDir dir_;
    std::string path_;
    Session session_;
};

TEST_P(PlaybackTest, PlaysToTheEndAndSoundComesOut) {
    fixtures::MonitorRecorder recorder(dir_.file("out.wav"));
    const LPARAM id = Open();
    ASSERT_NE(id, 0);
    const long length = StatusNumber("BGM", "length");
    EXPECT_NEAR(length, GetParam().length_ms, GetParam().tolerance_ms);
    EXPECT_EQ(Status("BGM", "mode"), "stopped");
    EXPECT_EQ(StatusNumber("BGM", "position"), 0);

    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    EXPECT_EQ(Status("BGM", "mode"), "playing");
    // The position moves once the stream has started, and moves on while it plays.
    const long early = WaitForPositionPast(session_, "BGM", 0);
    const long later = WaitForPositionPast(session_, "BGM", early);
    EXPECT_GT(early, 0);
    EXPECT_GT(later, early);
    EXPECT_LE(later, length);

    auto end = session_.Notified();
    if (!end) {
        end = session_.WaitForNotify();
    }
    ASSERT_TRUE(end) << "no MM_MCINOTIFY";
    EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(end->device, id);
    EXPECT_EQ(Status("BGM", "mode"), "stopped");
    // At the end the position is the length; an estimated length (MP3's) has become where the
    // sound ended.
    const long final_length = StatusNumber("BGM", "length");
    EXPECT_EQ(StatusNumber("BGM", "position"), final_length);
    EXPECT_NEAR(final_length, GetParam().length_ms, GetParam().tolerance_ms);
    EXPECT_EQ(mciSendStringA("close BGM", NULL, 0, NULL), 0u);

    ASSERT_TRUE(recorder.stop());
    EXPECT_GT(fixtures::wav_rms(recorder.path()), kSilenceRms);
}

// The program's repeat: at the end, stop, seek to the start and play again to a second end.
TEST_P(PlaybackTest, RepeatsFromTheStart) {
    Open();
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
        auto end = session_.WaitForNotify();
        ASSERT_TRUE(end) << "round " << round;
        EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL}) << "round " << round;
        EXPECT_EQ(mciSendStringA("stop BGM", NULL, 0, NULL), 0u);
        EXPECT_EQ(mciSendStringA("seek BGM to start", NULL, 0, NULL), 0u);
        EXPECT_EQ(StatusNumber("BGM", "position"), 0) << "round " << round;
        EXPECT_EQ(Status("BGM", "mode"), "stopped");
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PlaybackTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A file played once to its end and closed at its notification, as the program does: what
// comes out of the sink sounds as long as the file decodes to, its last sound played out whole
// and nothing of its start heard again. An MP3 without a header that counts its frames knows its
// length only as an estimate, which may end well before its last sound.
struct Ending {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> write;
};

const Ending kEndings[] = {
    {"wav", "tone.wav", [](const std::string& p) { fixtures::write_wav(p, 1.5, 440); }},
    {"mp3", "tone.mp3",
     [](const std::string& p) { fixtures::write_encoded(p, fixtures::Encoding::mp3, 1.5, 440); }},
    {"mp3_estimated", "tone.mp3",
     [](const std::string& p) {
         // Long enough that the estimate falls short by more than the end is told ahead.
         fixtures::write_encoded(p, fixtures::Encoding::mp3_estimated, 4.0, 440);
     }},
    {"ogg", "tone.ogg",
     [](const std::string& p) {
         fixtures::write_encoded(p, fixtures::Encoding::ogg_vorbis, 1.5, 440);
     }},
    {"flac", "tone.flac",
     [](const std::string& p) { fixtures::write_encoded(p, fixtures::Encoding::flac, 1.5, 440); }},
};

class EndTest : public ::testing::TestWithParam<Ending> {
  protected:
    void TearDown() override { mciSendStringA("close all", NULL, 0, NULL); }

    // How long the sound lasts from its first sample above silence to its last, in ms.
    static double sounding_ms(const std::string& wav) {
        int rate = 0;
        const auto level = fixtures::wav_level(wav, rate);
        const auto span = fixtures::sounding(level);
        return rate > 0 ? 1000.0 * static_cast<double>(span.last - span.first) / rate : -1;
    }

    test_support::TempDir dir_;
    Session session_;
};

TEST_P(EndTest, TheLastSoundPlaysOutWholeAndTheStartIsNotHeardAgain) {
    const std::string path = dir_.file(GetParam().file);
    GetParam().write(path);
    fixtures::decode_to_wav(path, dir_.file("decoded.wav"));
    const double decoded = sounding_ms(dir_.file("decoded.wav"));
    ASSERT_GT(decoded, 1000);

    fixtures::MonitorRecorder recorder(dir_.file("out.wav"));
    ASSERT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    // As the program's progress does, the position and the length are asked for while the file
    // plays: an estimated length comes to be known then, and the position never passes it (the
    // progress would read over 100%).
    for (int tick = 0; tick < 300 && !session_.HasNotified(); tick++) {
        const long position = StatusNumber("BGM", "position");
        const long length = StatusNumber("BGM", "length");
        if (length > 0) { // no length known yet: the program shows no percentage
            EXPECT_LE(position, length) << "at tick " << tick;
        }
        session_.Pump(50);
    }
    auto end = session_.Notified();
    ASSERT_TRUE(end) << "no MM_MCINOTIFY";
    EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
    ASSERT_EQ(mciSendStringA("close BGM", NULL, 0, NULL), 0u);
    session_.Pump(200); // what the server played last reaches the recorder
    ASSERT_TRUE(recorder.stop());
    // A sound server under load tells a position up to about ten ms ahead of what reaches its
    // monitor; what the estimate of an MP3's length cut was hundreds of ms.
    EXPECT_NEAR(sounding_ms(recorder.path()), decoded, 20);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

class RealDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("tone.wav");
        fixtures::write_wav(path_, 1.0, 440);
    }
    void TearDown() override { mciSendStringA("close all", NULL, 0, NULL); }

    test_support::TempDir dir_;
    std::string path_;
    Session session_;
};

// Stop ends the play where it stands and answers the play's notification with ABORTED; the next
// play goes on from there to the end.
TEST_F(RealDeviceTest, StopAbortsAndPlayGoesOn) {
    ASSERT_EQ(mciSendStringA(OpenCommand(path_).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    WaitForPositionPast(session_, "BGM", 0);
    ASSERT_EQ(mciSendStringA("stop BGM", NULL, 0, NULL), 0u);
    auto aborted = session_.WaitForNotify();
    ASSERT_TRUE(aborted);
    EXPECT_EQ(aborted->flags, WPARAM{MCI_NOTIFY_ABORTED});
    EXPECT_EQ(Status("BGM", "mode"), "stopped");
    const long stopped_at = StatusNumber("BGM", "position");
    EXPECT_GT(stopped_at, 0);
    EXPECT_LT(stopped_at, 1000);

    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    auto end = session_.WaitForNotify();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
}

// A file with nothing in it to play opens, and its play is over at once.
TEST_F(RealDeviceTest, EmptyFileEndsAtOnce) {
    fixtures::write_wav(dir_.file("empty.wav"), 0.0, 440);
    ASSERT_EQ(mciSendStringA(OpenCommand(dir_.file("empty.wav")).c_str(), NULL, 0, NULL), 0u);
    EXPECT_EQ(StatusNumber("BGM", "length"), 0);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    auto end = session_.WaitForNotify();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
}

// "play ... wait" returns once the file has played.
TEST_F(RealDeviceTest, PlayWaitReturnsAtTheEnd) {
    ASSERT_EQ(mciSendStringA(OpenCommand(path_).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM wait", NULL, 0, NULL), 0u);
    EXPECT_EQ(Status("BGM", "mode"), "stopped");
    EXPECT_EQ(StatusNumber("BGM", "position"), StatusNumber("BGM", "length"));
}

// A play from the end is over at once, with its notification.
TEST_F(RealDeviceTest, PlayFromTheEndEndsAtOnce) {
    ASSERT_EQ(mciSendStringA(OpenCommand(path_).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM wait", NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    auto end = session_.WaitForNotify();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
}

// A name the command line could hold: blanks, characters a URI escapes, and Japanese, which the
// command carries in code page 932.
TEST_F(RealDeviceTest, OpensNamesWithBlanksAndJapanese) {
    const std::string name = "\xE6\x9B\xB2 #1 100%?.wav"; // "曲 #1 100%?.wav"
    fixtures::write_wav(dir_.file(name), 0.5, 440);
    const std::string command = OpenCommand(core::utf8_to_cp932(dir_.file(name)));
    ASSERT_EQ(mciSendStringA(command.c_str(), NULL, 0, NULL), 0u);
    EXPECT_NEAR(StatusNumber("BGM", "length"), 500, 5);
}

// Two devices play at once, each under its own alias and with its own notification.
TEST_F(RealDeviceTest, TwoDevicesEachNotify) {
    ASSERT_EQ(mciSendStringA(OpenCommand(path_, "one").c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA(OpenCommand(path_, "two").c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play one notify", NULL, 0, session_.window()), 0u);
    ASSERT_EQ(mciSendStringA("play two notify", NULL, 0, session_.window()), 0u);
    auto first = session_.WaitForNotify();
    auto second = session_.WaitForNotify();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(second->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
    EXPECT_NE(first->device, second->device);
}

} // namespace
