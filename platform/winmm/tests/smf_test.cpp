// smf_test.cpp: the MIDI file reader. Files it reads, with every event it gives and when, and the
// length; files it refuses, each with the reason.
#include "winmm/smf.h"

#include "fixtures.h"
#include "smf_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace winmm {
namespace {

using smf::at;
using smf::bytes;
using smf::end_of_track;
using smf::note_off;
using smf::note_on;

constexpr std::uint64_t kMs = 1000000;

// An event as the synthesiser gets it; a system-exclusive one with its body.
struct Heard {
    std::uint64_t ns;
    int status;
    int data1;
    int data2;
    std::string sysex;
};

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<Heard> events;
    std::uint64_t length_ns;
};

std::string tune() {
    return fixtures::midi_bytes(fixtures::one_second_tune());
}

// A one-track file at 480 ticks a quarter note and the default tempo (960 ticks a second).
std::string one_track(const std::string& events) {
    return smf::file(0, 480, {events + at(0, end_of_track())});
}

std::string with_header_length(std::uint32_t length, const std::string& extra) {
    const std::string t = tune();
    return "MThd" + smf::be32(length) + t.substr(8, 6) + extra + t.substr(14);
}

// The one-second tune: its program, then four notes of a quarter second.
const std::vector<Heard> kTuneEvents = {
    {0, 0xC0, 0, 0, ""},           {0, 0x90, 60, 100, ""},
    {250 * kMs, 0x80, 60, 0, ""},  {250 * kMs, 0x90, 64, 100, ""},
    {500 * kMs, 0x80, 64, 0, ""},  {500 * kMs, 0x90, 67, 100, ""},
    {750 * kMs, 0x80, 67, 0, ""},  {750 * kMs, 0x90, 72, 100, ""},
    {1000 * kMs, 0x80, 72, 0, ""},
};

const ReadCase kReadCases[] = {
    {"tune", tune(), kTuneEvents, 1000 * kMs},
    // Format 1: the tempo map in the first track times the notes of the second; the tracks'
    // events merge by time. Two quarter notes at 120 a minute, then 240 a minute.
    {"tempo_change_in_another_track",
     smf::file(1, 480,
               {at(0, smf::tempo(500000)) + at(960, smf::tempo(250000)) + at(960, end_of_track()),
                at(0, note_on(0, 60)) + at(960, note_on(1, 62)) + at(480, note_on(2, 64)) +
                    at(0, end_of_track())}),
     {{0, 0x90, 60, 100, ""}, {1000 * kMs, 0x91, 62, 100, ""}, {1250 * kMs, 0x92, 64, 100, ""}},
     1500 * kMs},
    // Running status carries the last channel status, across meta and system-exclusive events
    // too (which files in the wild rely on).
    {"running_status",
     one_track(at(0, note_on(3, 60)) + at(10, bytes({62, 90})) +
               at(0, bytes({0xFF, 0x01, 0x01, 'x'})) + at(0, bytes({64, 80})) +
               at(0, bytes({0xF0, 0x01, 0xF7})) + at(0, bytes({65, 0})) +
               at(0, smf::program(4, 7)) + at(0, bytes({8}))),
     {{0, 0x93, 60, 100, ""},
      {10416666, 0x93, 62, 90, ""},
      {10416666, 0x93, 64, 80, ""},
      {10416666, 0xF0, 0, 0, ""},
      {10416666, 0x93, 65, 0, ""},
      {10416666, 0xC4, 7, 0, ""},
      {10416666, 0xC4, 8, 0, ""}},
     10416666},
    // 25 frames a second, 40 ticks a frame: a thousand ticks a second; tempo events change
    // nothing.
    {"smpte_25",
     smf::file(0, 0xE728, {at(0, smf::tempo(100000)) + at(500, note_on(0, 60)) +
                           at(500, end_of_track())}),
     {{500 * kMs, 0x90, 60, 100, ""}},
     1000 * kMs},
    // -29 stands for 29.97 frames a second.
    {"smpte_29_97", smf::file(0, 0xE364, {at(2997, note_on(0, 60)) + at(0, end_of_track())}),
     {{999999000, 0x90, 60, 100, ""}},
     999999000},
    // A system-exclusive message goes on without its framing; an escape packet (0xF7) does not.
    {"sysex",
     one_track(at(0, bytes({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})) +
               at(0, bytes({0xF7, 0x02, 0x43, 0x10})) + at(0, bytes({0xF0, 0x01, 0x41}))),
     {{0, 0xF0, 0, 0, bytes({0x7E, 0x7F, 0x09, 0x01})}, {0, 0xF0, 0, 0, "\x41"}},
     0},
    // System common and real-time bytes don't belong in a file; they and their data bytes are
    // skipped, and the running status stays.
    {"system_bytes_in_a_track",
     one_track(at(0, note_on(0, 60)) + at(0, bytes({0xF1, 0x05})) +
               at(0, bytes({0xF2, 0x01, 0x02})) + at(0, bytes({0xF3, 0x01})) +
               at(0, bytes({0xF4})) + at(0, bytes({0xF5})) + at(0, bytes({0xF6})) +
               at(0, bytes({0xF8})) + at(0, bytes({0xF9})) + at(0, bytes({0xFA})) +
               at(0, bytes({0xFB})) + at(0, bytes({0xFC})) + at(0, bytes({0xFD})) +
               at(0, bytes({0xFE})) + at(0, bytes({61, 100}))),
     {{0, 0x90, 60, 100, ""}, {0, 0x90, 61, 100, ""}},
     0},
    {"unknown_meta_and_chunk_skipped",
     [] {
         const std::string t = tune();
         return t.substr(0, 14) + smf::chunk("XFIR", "abc") +
                smf::chunk("MTrk", at(0, bytes({0xFF, 0x7F, 0x02, 0x00, 0x01})) +
                                       at(0, note_on(0, 60)) + at(0, end_of_track()));
     }(),
     {{0, 0x90, 60, 100, ""}},
     0},
    // A RIFF MIDI file: the Standard MIDI File in its "data" chunk, after a chunk of an odd
    // length (padded).
    {"riff_midi", smf::riff_midi({{"DISP", "odd"}, {"data", tune()}}), kTuneEvents, 1000 * kMs},
    {"longer_header_chunk", with_header_length(8, "\x01\x02"), kTuneEvents, 1000 * kMs},
    // The track ends at its end-of-track event; what follows it in the chunk is not read.
    {"bytes_after_end_of_track",
     smf::file(0, 480, {at(0, note_on(0, 60)) + at(960, end_of_track()) + "\x99\xFF\xFF"}),
     {{0, 0x90, 60, 100, ""}},
     1000 * kMs},
    {"no_end_of_track", smf::file(0, 480, {at(480, note_on(0, 60))}),
     {{500 * kMs, 0x90, 60, 100, ""}},
     500 * kMs},
    // The play lasts to the end of the longest track, notes held or not.
    {"longest_track",
     smf::file(1, 480,
               {at(0, note_on(0, 60)) + at(960, end_of_track()), at(1920, end_of_track())}),
     {{0, 0x90, 60, 100, ""}},
     2000 * kMs},
    {"huge_delta", smf::file(0, 480, {at(0x0FFFFFFF, note_on(0, 60)) + at(0, end_of_track())}),
     {{279620265625000, 0x90, 60, 100, ""}},
     279620265625000},
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class SmfReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SmfReadTest, GivesEveryEventInTime) {
    const auto result = read_smf(GetParam().bytes);
    ASSERT_TRUE(std::holds_alternative<Song>(result))
        << "refused: " << static_cast<int>(std::get<SmfFault>(result));
    const Song& song = std::get<Song>(result);
    std::vector<Heard> heard;
    for (const SmfEvent& e : song.events) {
        heard.push_back({e.ns, e.status, e.data1, e.data2,
                         e.status == 0xF0 ? song.sysex.substr(e.sysex_at, e.sysex_size) : ""});
    }
    ASSERT_EQ(heard.size(), GetParam().events.size());
    for (size_t i = 0; i < heard.size(); i++) {
        const Heard& want = GetParam().events[i];
        EXPECT_EQ(heard[i].ns, want.ns) << "event " << i;
        EXPECT_EQ(heard[i].status, want.status) << "event " << i;
        EXPECT_EQ(heard[i].data1, want.data1) << "event " << i;
        EXPECT_EQ(heard[i].data2, want.data2) << "event " << i;
        EXPECT_EQ(heard[i].sysex, want.sysex) << "event " << i;
    }
    EXPECT_EQ(song.length_ns, GetParam().length_ns);
}

INSTANTIATE_TEST_SUITE_P(Files, SmfReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefuseCase {
    const char* name;
    std::string bytes;
    SmfFault fault;
};

std::string tune_declaring(int format, int tracks, int division) {
    return smf::header(format, tracks, division) + tune().substr(14);
}

std::string tune_with_track_length(std::uint32_t length) {
    const std::string t = tune();
    return t.substr(0, 18) + smf::be32(length) + t.substr(22);
}

const RefuseCase kRefuseCases[] = {
    {"wav", std::string("RIFF\0\0\0\0WAVE", 12), SmfFault::not_midi},
    {"empty", "", SmfFault::not_midi},
    {"header_cut", tune().substr(0, 10), SmfFault::chunk_past_end},
    {"riff_midi_without_data", smf::riff_midi({{"DISP", "odd"}}), SmfFault::chunk_past_end},
    {"riff_midi_data_cut", smf::riff_midi(tune()).substr(0, 40), SmfFault::chunk_past_end},
    {"riff_midi_of_no_midi", smf::riff_midi("RIFF\0\0\0\0WAVE"), SmfFault::not_midi},
    {"header_chunk_past_end", with_header_length(0xFFFFFFFF, ""), SmfFault::chunk_past_end},
    {"short_header_chunk", with_header_length(5, ""), SmfFault::bad_header},
    {"no_tracks", tune_declaring(0, 0, 480), SmfFault::bad_header},
    {"format_2", tune_declaring(2, 1, 480), SmfFault::format},
    {"format_unknown", tune_declaring(0x7FFF, 1, 480), SmfFault::format},
    {"division_0", tune_declaring(0, 1, 0), SmfFault::division},
    {"smpte_no_ticks", tune_declaring(0, 1, 0xE700), SmfFault::division},
    {"header_only", tune().substr(0, 14), SmfFault::chunk_past_end},
    {"track_missing", tune_declaring(1, 2, 480), SmfFault::chunk_past_end},
    {"tracks_65535_declared", tune_declaring(1, 65535, 480), SmfFault::chunk_past_end},
    {"track_cut", tune().substr(0, tune().size() - 5), SmfFault::chunk_past_end},
    {"track_length_past_end", tune_with_track_length(1000), SmfFault::chunk_past_end},
    {"track_length_all_ones", tune_with_track_length(0xFFFFFFFF), SmfFault::chunk_past_end},
    {"note_past_track", smf::file(0, 480, {at(0, bytes({0x90, 60}))}), SmfFault::event_past_track},
    {"delta_without_event", smf::file(0, 480, {at(0, note_on(0, 60)) + "\x10"}),
     SmfFault::event_past_track},
    {"number_past_track", smf::file(0, 480, {"\x81\x82"}), SmfFault::event_past_track},
    {"meta_past_track", smf::file(0, 480, {at(0, bytes({0xFF, 0x01, 0x10, 'a'}))}),
     SmfFault::event_past_track},
    {"meta_type_past_track", smf::file(0, 480, {at(0, bytes({0xFF}))}), SmfFault::event_past_track},
    {"sysex_past_track", smf::file(0, 480, {at(0, bytes({0xF0, 0x7F, 0x01}))}),
     SmfFault::event_past_track},
    {"five_byte_number",
     smf::file(0, 480, {bytes({0x81, 0x80, 0x80, 0x80, 0x00}) + note_on(0, 60)}),
     SmfFault::long_number},
    {"running_status_at_track_start",
     smf::file(1, 480, {at(0, note_on(0, 60)) + at(0, end_of_track()), at(0, bytes({61, 100}))}),
     SmfFault::no_status},
    {"status_in_place_of_data", one_track(at(0, bytes({0x90, 60, 0x80}))), SmfFault::no_status},
    // The slowest tempo and one tick a quarter note: each delta adds 4.5 million seconds.
    {"longer_than_32_bit_ms",
     smf::file(0, 1, {at(0, smf::tempo(0xFFFFFF)) + at(0x0FFFFFFF, end_of_track())}),
     SmfFault::too_long},
};

void PrintTo(const RefuseCase& c, std::ostream* out) {
    *out << c.name;
}

class SmfRefuseTest : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(SmfRefuseTest, RefusesWithTheReason) {
    const auto result = read_smf(GetParam().bytes);
    ASSERT_TRUE(std::holds_alternative<SmfFault>(result)) << "read";
    EXPECT_EQ(static_cast<int>(std::get<SmfFault>(result)), static_cast<int>(GetParam().fault));
}

INSTANTIATE_TEST_SUITE_P(Files, SmfRefuseTest, ::testing::ValuesIn(kRefuseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every one of a format 1 file's 65535 tracks is read.
TEST(SmfTest, ReadsAllOf65535Tracks) {
    std::vector<std::string> tracks(65535, at(0, end_of_track()));
    tracks.back() = at(0, note_on(0, 60)) + at(960, end_of_track());
    const auto result = read_smf(smf::file(1, 480, tracks));
    ASSERT_TRUE(std::holds_alternative<Song>(result));
    EXPECT_EQ(std::get<Song>(result).events.size(), 1u);
    EXPECT_EQ(std::get<Song>(result).length_ns, 1000 * kMs);
}

// Files made by changing a few bytes of a real one (a fixed seed, so always the same files): each
// is read or refused, and what is read is in time order, inside the length and the file.
TEST(SmfTest, MutatedFilesAreReadOrRefused) {
    const std::string demo = fixtures::read_bytes(NALVO_DEMO_TUNE);
    ASSERT_FALSE(demo.empty()) << NALVO_DEMO_TUNE;
    ASSERT_TRUE(std::holds_alternative<Song>(read_smf(demo)));
    std::mt19937 random(1220);
    int read = 0;
    for (int i = 0; i < 20000; i++) {
        const std::string bytes = smf::mutated(demo, random);
        const auto result = read_smf(bytes);
        if (!std::holds_alternative<Song>(result)) {
            continue;
        }
        read++;
        const Song& song = std::get<Song>(result);
        std::uint64_t last = 0;
        for (const SmfEvent& e : song.events) {
            ASSERT_GE(e.ns, last) << "mutant " << i;
            ASSERT_LE(e.ns, song.length_ns) << "mutant " << i;
            ASSERT_GE(e.status, 0x80) << "mutant " << i;
            ASSERT_LE(std::uint64_t{e.sysex_at} + e.sysex_size, song.sysex.size())
                << "mutant " << i;
            last = e.ns;
        }
        ASSERT_LE(song.length_ns, std::uint64_t{0xFFFFFFFF} * kMs) << "mutant " << i;
    }
    EXPECT_GT(read, 0); // some mutants are still files, so the reading was tried too
}

} // namespace
} // namespace winmm
