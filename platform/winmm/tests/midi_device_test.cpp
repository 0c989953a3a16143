// midi_device_test.cpp: MIDI on the media device: the MIDI module's synthesiser (FluidSynth) with
// the system's default General MIDI soundfont, sequenced by the layer and played through the
// output every file plays through.
// The synthesiser's own frames are checked exactly; the sound at the sink's monitor as a
// listener would hear it.
#include "media_session.h"

#include "fixtures.h"
#include "temp_dir.h"
#include "recorder.h"
#include "smf_builder.h"

#include "winmm/gst_util.h"
#include "winmm/midi_synth_client.h"
#include "winmm/smf.h"
#include "winmm/testing.h"

#include <gst/gst.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

using media_test::OpenCommand;
using media_test::Session;
using media_test::StatusNumber;
using smf::at;
using winmm::MidiSynth;

constexpr int kDrums = 9;
constexpr int kClaves = 75;

// Claves struck at every quarter note while the tempo goes from 120 to 240 to 60 quarter notes
// a minute; the tempo map is in the first track, the notes in the second.
std::string tempo_change_file() {
    std::string strikes;
    for (int i = 0; i < 7; i++) {
        strikes += at(i == 0 ? 0 : 456, smf::note_on(kDrums, kClaves, 127)) +
                   at(24, smf::note_off(kDrums, kClaves));
    }
    return smf::file(1, 480,
                     {at(0, smf::tempo(500000)) + at(960, smf::tempo(250000)) +
                          at(960, smf::tempo(1000000)) + at(960, smf::end_of_track()),
                      strikes + at(0, smf::end_of_track())});
}
// Where the tempo map puts the strikes, and the end of the longer (second) track.
const std::vector<double> kStrikesMs = {0, 500, 1000, 1250, 1500, 2500, 3500};
constexpr long kTempoFileLengthMs = 3550;

std::shared_ptr<const winmm::Song> song_of(const std::string& bytes) {
    auto read = winmm::read_smf(bytes);
    if (!std::holds_alternative<winmm::Song>(read)) {
        ADD_FAILURE() << "the file is refused";
        return std::make_shared<const winmm::Song>();
    }
    return std::make_shared<const winmm::Song>(std::move(std::get<winmm::Song>(read)));
}

std::unique_ptr<MidiSynth> synth_of(const std::string& bytes) {
    auto synth = MidiSynth::make(song_of(bytes), winmm::general_midi_soundfont());
    EXPECT_NE(synth, nullptr) << winmm::general_midi_soundfont()
                              << " does not load (timgm6mb-soundfont missing?)";
    return synth;
}

// Renders from where the synthesiser stands to the end: the left channel.
std::vector<float> render_to_end(MidiSynth& synth) {
    std::vector<float> left;
    std::vector<float> buffer(2 * 1000);
    for (;;) {
        const size_t got = synth.render(buffer.data(), 1000);
        if (got == 0) {
            break;
        }
        for (size_t i = 0; i < got; i++) {
            left.push_back(buffer[2 * i]);
        }
    }
    return left;
}

void expect_onsets(const std::vector<double>& heard, const std::vector<double>& wanted,
                   double tolerance_ms) {
    ASSERT_EQ(heard.size(), wanted.size());
    for (size_t i = 0; i < heard.size(); i++) {
        EXPECT_NEAR(heard[i] - heard[0], wanted[i] - wanted[0], tolerance_ms) << "strike " << i;
    }
}

// The sounds heard so far in a recording, which may still be being written.
std::vector<double> onsets_in(const std::string& recording) {
    int rate = 0;
    const auto mono = fixtures::wav_mono(recording, rate);
    return rate > 0 ? fixtures::onsets_ms(mono, rate) : std::vector<double>{};
}

// Runs the message loop until the recording holds count sounds, or the hang limit passes: the end
// is told a little before the last sound, which then still has to reach the sink's monitor.
void WaitForOnsets(Session& session, const std::string& recording, size_t count) {
    const DWORD start = GetTickCount();
    while (onsets_in(recording).size() < count && GetTickCount() - start < Session::kHangLimitMs) {
        session.Pump(50);
    }
}

double peak(const std::vector<float>& samples, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < std::min(to, samples.size()); i++) {
        p = std::max(p, std::fabs(samples[i]));
    }
    return p;
}

// Per frame, the louder channel's magnitude.
std::vector<float> level_of(const std::vector<float>& stereo) {
    std::vector<float> level(stereo.size() / 2);
    for (size_t f = 0; f < level.size(); f++) {
        level[f] = std::max(std::fabs(stereo[2 * f]), std::fabs(stereo[2 * f + 1]));
    }
    return level;
}

double quiet_ms(size_t frames, int rate) {
    return 1000.0 * static_cast<double>(frames) / rate;
}

// A church organ's chord held from the first tick to the last (two seconds): its sound starts
// with more than ten milliseconds of near silence, so a start cut off from the end shows a gap.
std::string held_organ_file() {
    const int organ = 19;
    return smf::file(0, 480,
                     {at(0, smf::program(0, organ)) + at(0, smf::note_on(0, 48, 80)) +
                      at(0, smf::note_on(0, 55, 80)) + at(1920, smf::end_of_track())});
}

// FluidSynth starts what it is given at its next block of 64 frames, under 1.5 ms later.
constexpr double kBlockMs = 1.5;
// -60 dB: what a listener hears as silence (what reverberation leaves of a sound ended at once).
constexpr double kSilence = 1e-3;

TEST(MidiSynthTest, EachEventSoundsAtItsFrame) {
    auto synth = synth_of(tempo_change_file());
    ASSERT_NE(synth, nullptr);
    const std::vector<float> sound = render_to_end(*synth);
    EXPECT_EQ(sound.size(), size_t{kTempoFileLengthMs * MidiSynth::kRate / 1000});
    const auto heard = fixtures::onsets_ms(sound, MidiSynth::kRate);
    ASSERT_FALSE(heard.empty());
    EXPECT_NEAR(heard[0], 0, kBlockMs);
    expect_onsets(heard, kStrikesMs, kBlockMs);
}

// A seek lands on its frame: a strike there sounds at once, one later after the gap.
TEST(MidiSynthTest, SeekLandsOnTheFrame) {
    auto synth = synth_of(tempo_change_file());
    ASSERT_NE(synth, nullptr);
    for (double from_ms : {1000.0, 1100.0}) {
        synth->seek(MidiSynth::frame_at(static_cast<std::uint64_t>(from_ms * 1e6)));
        const auto heard = fixtures::onsets_ms(render_to_end(*synth), MidiSynth::kRate);
        const std::vector<double> wanted(std::find_if(kStrikesMs.begin(), kStrikesMs.end(),
                                                      [&](double t) { return t >= from_ms; }),
                                         kStrikesMs.end());
        ASSERT_FALSE(heard.empty()) << "from " << from_ms;
        EXPECT_NEAR(heard[0], wanted[0] - from_ms, kBlockMs) << "from " << from_ms;
        expect_onsets(heard, wanted, kBlockMs);
    }
}

// After a seek the program, controllers and bends stand as the file set them before that point,
// and a note struck before it does not sound again.
TEST(MidiSynthTest, SeekSetsTheChannelsAsTheFileLeftThem) {
    const int trumpet = 56;
    const std::string chased =
        smf::file(0, 480,
                  {at(0, smf::program(0, trumpet)) + at(0, smf::bytes({0xE0, 0x00, 0x50})) +
                   at(0, smf::note_on(0, 48)) + at(480, smf::note_on(0, 60)) +
                   at(240, smf::note_off(0, 60)) + at(0, smf::end_of_track())});
    // The same from 500 ms on, played from its start.
    const std::string cut = smf::file(
        0, 480,
        {at(0, smf::program(0, trumpet)) + at(0, smf::bytes({0xE0, 0x00, 0x50})) +
         at(0, smf::note_on(0, 60)) + at(240, smf::note_off(0, 60)) + at(0, smf::end_of_track())});
    const std::string unchased = smf::file(
        0, 480,
        {at(0, smf::note_on(0, 60)) + at(240, smf::note_off(0, 60)) + at(0, smf::end_of_track())});

    auto synth = synth_of(chased);
    auto reference = synth_of(cut);
    auto plain = synth_of(unchased);
    ASSERT_TRUE(synth && reference && plain);
    synth->seek(MidiSynth::frame_at(500000000));
    const auto sought = render_to_end(*synth);
    const auto wanted = render_to_end(*reference);
    const auto piano = render_to_end(*plain);
    ASSERT_EQ(sought.size(), wanted.size());
    ASSERT_EQ(sought.size(), piano.size());
    double differs = 0;
    double from_piano = 0;
    for (size_t i = 0; i < sought.size(); i++) {
        differs = std::max(differs, static_cast<double>(std::fabs(sought[i] - wanted[i])));
        from_piano = std::max(from_piano, static_cast<double>(std::fabs(sought[i] - piano[i])));
    }
    EXPECT_LT(differs, 1e-4) << "not the bent trumpet the file set before the seek point";
    EXPECT_GT(from_piano, 1e-2);
    // Seeking into the held low note (struck at 0) gives nothing until the next note.
    synth->seek(MidiSynth::frame_at(250000000));
    const auto held = render_to_end(*synth);
    EXPECT_LT(peak(held, 0, MidiSynth::kRate / 4), kSilence);
}

// The play ends at the end of the longest track, with a note still held there.
TEST(MidiSynthTest, EndsAtTheLongestTrackThoughANoteIsHeld) {
    auto synth = synth_of(smf::file(1, 480,
                                    {at(0, smf::note_on(0, 60)) + at(480, smf::end_of_track()),
                                     at(960, smf::note_on(1, 64)) + at(0, smf::end_of_track())}));
    ASSERT_NE(synth, nullptr);
    const auto sound = render_to_end(*synth);
    EXPECT_EQ(sound.size(), size_t{MidiSynth::kRate});
    EXPECT_GT(peak(sound, 0, sound.size()), 1e-2);
    std::vector<float> more(2 * 64);
    EXPECT_EQ(synth->render(more.data(), 64), 0u);
}

// Renders from where the synthesiser stands to the end, both channels.
std::vector<float> render_stereo(MidiSynth& synth) {
    std::vector<float> out;
    std::vector<float> buffer(2 * 4096);
    for (size_t got; (got = synth.render(buffer.data(), 4096)) != 0;) {
        out.insert(out.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(2 * got));
    }
    return out;
}

// The program's repeat at the end: a start that follows on lets the end's released chord ring
// into it, as a sequencer's rewind does, so no silence comes between; a seek that does not
// follow on starts as afresh.
TEST(MidiSynthTest, AStartThatFollowsOnTheEndHasNoGap) {
    auto synth = synth_of(held_organ_file());
    ASSERT_NE(synth, nullptr);
    const size_t around = MidiSynth::kRate / 5; // 200 ms either side of the joint
    auto quiet_at_start = [&](const std::vector<float>& level) {
        return quiet_ms(fixtures::longest_quiet(level, 0, around), MidiSynth::kRate);
    };
    const auto first = level_of(render_stereo(*synth));
    ASSERT_EQ(first.size(), size_t{2 * MidiSynth::kRate});
    ASSERT_GT(quiet_at_start(first), 5.0) << "the organ's start is not quiet: no gap would show";

    synth->follow_on();
    synth->seek(0);
    const auto again = level_of(render_stereo(*synth));
    ASSERT_EQ(again.size(), first.size());
    std::vector<float> joint(first.end() - static_cast<std::ptrdiff_t>(around), first.end());
    joint.insert(joint.end(), again.begin(), again.begin() + static_cast<std::ptrdiff_t>(around));
    EXPECT_LE(quiet_ms(fixtures::longest_quiet(joint, 0, joint.size()), MidiSynth::kRate), 1.0);

    synth->seek(0);
    EXPECT_NEAR(quiet_at_start(level_of(render_stereo(*synth))), quiet_at_start(first), 0.1)
        << "the end's sound reached a start that does not follow on";
}

class MidiDeviceTest : public ::testing::Test {
  protected:
    void TearDown() override {
        mciSendStringA("close all", NULL, 0, NULL);
        winmm::set_general_midi_soundfont("");
        winmm::set_midi_module_file("");
    }

    test_support::TempDir dir_;
    Session session_;
};

// The notes reach the sink where the tempo map puts them, measured from the first one.
TEST_F(MidiDeviceTest, NotesReachTheSinkOnTheTempoMap) {
    const std::string path = dir_.file("tempo.mid");
    fixtures::write_bytes(path, tempo_change_file());
    fixtures::MonitorRecorder recorder(dir_.file("out.wav"));
    ASSERT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("set BGM time format ms", NULL, 0, NULL), 0u);
    EXPECT_EQ(StatusNumber("BGM", "length"), kTempoFileLengthMs);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    auto end = session_.WaitForNotify();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
    WaitForOnsets(session_, recorder.path(), kStrikesMs.size());
    ASSERT_TRUE(recorder.stop());
    expect_onsets(onsets_in(recorder.path()), kStrikesMs, 20);
}

// Length and position count the tempo map's milliseconds; a seek lands on its millisecond.
TEST_F(MidiDeviceTest, SeekAndPositionAreExact) {
    const std::string path = dir_.file("tempo.mid");
    fixtures::write_bytes(path, tempo_change_file());
    ASSERT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("set BGM time format ms", NULL, 0, NULL), 0u);
    for (long to : {1500L, 37L, kTempoFileLengthMs - 1}) {
        const std::string seek = "seek BGM to " + std::to_string(to);
        ASSERT_EQ(mciSendStringA(seek.c_str(), NULL, 0, NULL), 0u);
        EXPECT_EQ(StatusNumber("BGM", "position"), to);
    }
    ASSERT_EQ(mciSendStringA("seek BGM to 3000", NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    auto end = session_.WaitForNotify();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(StatusNumber("BGM", "position"), kTempoFileLengthMs);
}

// Without a soundfont that loads, or without the MIDI module, a MIDI file does not open (the
// program shows its failure message) and the error channel says why; other files are not
// affected.
TEST_F(MidiDeviceTest, NoSoundfontOrNoModuleFailsTheOpen) {
    const std::string path = dir_.file("tune.mid");
    fixtures::write_midi(path, fixtures::one_second_tune());
    fixtures::write_bytes(dir_.file("not.sf2"), "This is a letter, not a soundfont.\n");
    fixtures::write_bytes(dir_.file("not.so"), "This is a letter, not a library.\n");
    fixtures::write_wav(dir_.file("tone.wav"), 0.2, 440);
    struct Case {
        std::string soundfont;
        std::string module;
        std::string why;
    };
    const std::string opened = "err:winmm: open \"" + path + "\": ";
    for (const Case& c :
         {Case{dir_.file("none.sf2"), "", "no soundfont at " + dir_.file("none.sf2")},
          Case{dir_.file("not.sf2"), "",
               "the soundfont at " + dir_.file("not.sf2") + " could not be loaded"},
          Case{"", dir_.file("none.so"), "no MIDI player (nalvo_120-midi.so or FluidSynth"},
          Case{"", dir_.file("not.so"), "no MIDI player (nalvo_120-midi.so or FluidSynth"}}) {
        winmm::set_general_midi_soundfont(c.soundfont);
        winmm::set_midi_module_file(c.module);
        testing::internal::CaptureStderr();
        const MCIERROR opening = mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opening, MCIERR_CANNOT_LOAD_DRIVER) << c.soundfont << c.module;
        EXPECT_NE(said.find(opened + c.why), std::string::npos) << said;
        EXPECT_EQ(mciSendStringA(OpenCommand(dir_.file("tone.wav")).c_str(), NULL, 0, NULL), 0u);
        mciSendStringA("close all", NULL, 0, NULL);
    }
    winmm::set_general_midi_soundfont("");
    winmm::set_midi_module_file("");
    EXPECT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), 0u);
}

// GStreamer's own MIDI parser and decoders (gstreamer1.0-plugins-bad) are never chosen for a file.
TEST_F(MidiDeviceTest, GStreamerMidiElementsAreNeverChosen) {
    ASSERT_TRUE(winmm::gst_started());
    int found = 0;
    for (const char* name : {"midiparse", "fluiddec", "wildmididec"}) {
        GstPluginFeature* feature = GST_PLUGIN_FEATURE(gst_element_factory_find(name));
        if (feature == nullptr) {
            continue;
        }
        found++;
        EXPECT_EQ(gst_plugin_feature_get_rank(feature), guint{GST_RANK_NONE}) << name;
        gst_object_unref(feature);
    }
    EXPECT_GT(found, 0) << "the test set-up installs gstreamer1.0-plugins-bad";
}

} // namespace
