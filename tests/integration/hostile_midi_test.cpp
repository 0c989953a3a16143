// hostile_midi_test.cpp: MIDI files made to break a reader. Each is refused at open, or opens
// and plays to its end (from shortly before it) with its notification; none hangs, and under
// the sanitizers none reads out of bounds.
#include "media_session.h"

#include "fixtures.h"
#include "temp_dir.h"
#include "smf_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using media_test::OpenCommand;
using media_test::Session;
using media_test::StatusNumber;
using smf::at;
using smf::bytes;

// What the open must do with the file: give MCIERR_INVALID_FILE, succeed, or do either one, for
// random mutants whose validity is not known beforehand.
enum class Outcome { refused, plays, either };

struct Hostile {
    std::string name;
    std::string bytes;
    Outcome outcome;
};

std::string tune() {
    return fixtures::midi_bytes(fixtures::one_second_tune());
}

// A header chunk takes 14 bytes (four of id, four of length, six of fields), so the tune's own
// track follows the new header unchanged.
std::string tune_with_header(int format, int tracks, int division) {
    return smf::header(format, tracks, division) + tune().substr(14);
}

// Bytes 14 to 17 hold the track's id and 18 to 21 its big-endian length. Only the length is
// replaced, so it disagrees with the events that follow.
std::string tune_with_track_length(std::uint32_t length) {
    const std::string t = tune();
    return t.substr(0, 18) + smf::be32(length) + t.substr(22);
}

std::string demo_tune() {
    return fixtures::read_bytes(NALVO_DEMO_TUNE);
}

// Called while GoogleTest registers the tests, before any fixture exists. Each name becomes part
// of a test's name, so it must be unique and hold only letters, digits and underscores.
std::vector<Hostile> hostile_files() {
    std::vector<Hostile> files;
    // Every system common and real-time status with its data bytes (a time code, a song
    // position, a song number), strayed into a track between two notes of one running status.
    const std::vector<std::string> strays = {bytes({0xF1, 0x21}), bytes({0xF2, 0x01, 0x02}),
                                             bytes({0xF3, 0x05}), bytes({0xF4}),
                                             bytes({0xF5}),       bytes({0xF6}),
                                             bytes({0xF8}),       bytes({0xF9}),
                                             bytes({0xFA}),       bytes({0xFB}),
                                             bytes({0xFC}),       bytes({0xFD}),
                                             bytes({0xFE})};
    for (const std::string& stray : strays) {
        // The pair 62, 100 has no status byte of its own: it is a note only if the note-on status
        // from before the stray still holds. A reader that dropped it would meet data without a
        // status, which is refused at a track's start below.
        const std::string track = at(0, smf::note_on(0, 60)) + at(240, stray) +
                                  at(0, bytes({62, 100})) + at(240, smf::end_of_track());
        char name[32];
        // Where char is signed, 0xF1 would widen to a negative int and print as FFFFFFF1 without
        // the cast.
        std::snprintf(name, sizeof name, "system_status_%X", static_cast<unsigned char>(stray[0]));
        files.push_back({name, smf::file(0, 480, {track}), Outcome::plays});
    }
    // 65535 is the most a 16-bit track count can declare. Only the first track has a note and a
    // length.
    std::vector<std::string> many(65535, at(0, smf::end_of_track()));
    many[0] = at(0, smf::note_on(0, 60)) + at(480, smf::end_of_track());
    // A variable-length number has at most four bytes. Here the fourth still has its top bit set,
    // asking for a fifth.
    const std::string five_byte_delta = bytes({0x8F, 0xFF, 0xFF, 0xFF, 0x7F});
    // Three times the largest delta is 805306365 ticks; at 480 to a quarter note and the default
    // half second for each, that is about 9.7 days.
    const std::string huge_deltas = at(0x0FFFFFFF, smf::note_on(0, 60)) +
                                    at(0x0FFFFFFF, smf::note_off(0, 60)) +
                                    at(0x0FFFFFFF, smf::end_of_track());
    // Some rows aim at arithmetic: a division of zero leaves no unit of time, and a track length
    // of 0xFFFFFFFF added to offset 22 in 32 bits would wrap to 21, inside the file.
    const std::vector<Hostile> fixed = {
        {"division_0", tune_with_header(0, 1, 0), Outcome::refused},
        {"smpte_division_0_ticks", tune_with_header(0, 1, 0xE200), Outcome::refused},
        {"format_2", tune_with_header(2, 1, 480), Outcome::refused},
        {"tracks_65535", smf::file(1, 480, many), Outcome::plays},
        {"tracks_65535_declared_1_held", tune_with_header(1, 65535, 480), Outcome::refused},
        {"track_length_past_the_end", tune_with_track_length(4096), Outcome::refused},
        {"track_length_all_ones", tune_with_track_length(0xFFFFFFFF), Outcome::refused},
        {"five_byte_number", smf::file(0, 480, {five_byte_delta + smf::note_on(0, 60)}),
         Outcome::refused},
        {"huge_deltas", smf::file(0, 480, {huge_deltas}), Outcome::plays},
        {"running_status_at_track_start",
         smf::file(0, 480, {bytes({0x00, 60, 100}) + at(0, smf::end_of_track())}),
         Outcome::refused},
        {"truncated_in_the_header", tune().substr(0, 12), Outcome::refused},
        {"truncated_in_the_track", tune().substr(0, tune().size() - 3), Outcome::refused},
        {"meta_length_past_the_track", smf::file(0, 480, {at(0, bytes({0xFF, 0x03, 0x7F, 'a'}))}),
         Outcome::refused},
    };
    files.insert(files.end(), fixed.begin(), fixed.end());
    const std::string demo = demo_tune();
    std::mt19937 random(20261220);
    for (int i = 0; i < 48; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "demo_mutant_%02d", i);
        files.push_back({name, smf::mutated(demo, random), Outcome::either});
    }
    return files;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in Hostile's namespace; a
// failure then shows the name, not the object's bytes.
void PrintTo(const Hostile& file, std::ostream* out) {
    *out << file.name;
}

class HostileMidiTest : public ::testing::TestWithParam<Hostile> {
  protected:
    void TearDown() override { mciSendStringA("close all", NULL, 0, NULL); }
    test_support::TempDir dir_;
    Session session_;
};

TEST_P(HostileMidiTest, RefusedOrPlayedToTheEnd) {
    ASSERT_FALSE(demo_tune().empty()) << NALVO_DEMO_TUNE;
    const std::string path = dir_.file("hostile.mid");
    fixtures::write_bytes(path, GetParam().bytes);
    const MCIERROR opened = mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL);
    switch (GetParam().outcome) {
        case Outcome::refused:
            EXPECT_EQ(opened, MCIERR_INVALID_FILE);
            break;
        case Outcome::plays:
            EXPECT_EQ(opened, 0u);
            break;
        case Outcome::either:
            EXPECT_TRUE(opened == 0 || opened == MCIERR_INVALID_FILE) << opened;
            break;
    }
    if (opened != 0) {
        EXPECT_EQ(mciSendStringA("status BGM mode", NULL, 0, NULL), MCIERR_INVALID_DEVICE_NAME);
        return;
    }
    ASSERT_EQ(mciSendStringA("set BGM time format ms", NULL, 0, NULL), 0u);
    const long length = StatusNumber("BGM", "length");
    // Starting 300 ms before the end keeps even the file of several days short to test. A song
    // shorter than that starts at 0.
    const std::string seek = "seek BGM to " + std::to_string(std::max(0L, length - 300));
    ASSERT_EQ(mciSendStringA(seek.c_str(), NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("play BGM notify", NULL, 0, session_.window()), 0u);
    const auto end = session_.WaitForNotify();
    ASSERT_TRUE(end) << "no end within the bound";
    EXPECT_EQ(end->flags, WPARAM{MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(StatusNumber("BGM", "position"), length);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileMidiTest, ::testing::ValuesIn(hostile_files()),
                         [](const auto& info) { return info.param.name; });

} // namespace
