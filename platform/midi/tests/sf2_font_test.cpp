// sf2_font_test.cpp: the loader that reads a soundfont's samples as notes need them, against
// FluidSynth's own, on the system's default General MIDI soundfont; and fonts that lie about
// their sizes, under a memory limit.
#include "midi/sf2_font.h"
#include "midi/module_synth.h"

#include "temp_dir.h"

#include <fcntl.h>
#include <fluidsynth.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Debian's alternative for the General MIDI soundfont the device plays with.
constexpr const char* kSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

// A synthesiser on the system's soundfont, with FluidSynth's own loader or with ours.
struct Fluid {
    explicit Fluid(bool on_demand) {
        settings = new_fluid_settings();
        synth = new_fluid_synth(settings);
        if (on_demand) {
            midi::Sf2Verdict verdict = midi::Sf2Verdict::not_ours;
            midi::Sf2Font font = midi::open_sample_on_demand(kSoundfont, &verdict);
            loaded = font && fluid_synth_add_sfont(synth, font.get()) >= 0;
            if (loaded) {
                (void)font.release(); // the synthesiser's now
            }
        } else {
            loaded = fluid_synth_sfload(synth, kSoundfont, 1) >= 0;
        }
    }
    ~Fluid() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    Fluid(const Fluid&) = delete;
    Fluid& operator=(const Fluid&) = delete;
    std::vector<float> render(int frames) {
        std::vector<float> out(2 * static_cast<size_t>(frames));
        fluid_synth_write_float(synth, frames, out.data(), 0, 2, out.data(), 1, 2);
        return out;
    }
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    bool loaded;
};

// The loader that reads samples as notes need them sounds as FluidSynth's own: programs across
// General MIDI, high and low notes, soft and hard, with the controllers the default modulators
// follow, and the drums.
TEST(Sf2FontTest, SamplesOnDemandSoundAsFluidSynthsOwnLoader) {
    Fluid own(false);
    Fluid ours(true);
    ASSERT_TRUE(own.loaded && ours.loaded);
    double loudest = 0;
    double differs = 0;
    for (Fluid* f : {&own, &ours}) {
        int channel = 0;
        for (int program : {0, 19, 24, 33, 40, 48, 56, 65, 73, 81, 88, 118}) {
            fluid_synth_program_change(f->synth, channel, program);
            fluid_synth_cc(f->synth, channel, 1, 40);
            fluid_synth_cc(f->synth, channel, 10, 20 + channel * 5);
            fluid_synth_pitch_bend(f->synth, channel, 9000);
            channel = channel == 8 ? 10 : channel + 1;
        }
    }
    for (int step = 0; step < 12; step++) {
        for (Fluid* f : {&own, &ours}) {
            for (int channel : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}) {
                fluid_synth_noteon(f->synth, channel, 24 + step * 7 + channel, 20 + step * 9);
            }
            fluid_synth_noteon(f->synth, 9, 35 + step * 3, 100);
        }
        // Held, then released; then silenced, so that no voice is ever stolen (which voice
        // goes is a tie between equals, not a matter of the loader).
        for (int half = 0; half < 2; half++) {
            const auto a = own.render(4410);
            const auto b = ours.render(4410);
            for (size_t i = 0; i < a.size(); i++) {
                loudest = std::max(loudest, static_cast<double>(std::fabs(a[i])));
                differs = std::max(differs, static_cast<double>(std::fabs(a[i] - b[i])));
            }
            for (Fluid* f : {&own, &ours}) {
                half == 0 ? fluid_synth_all_notes_off(f->synth, -1)
                          : fluid_synth_all_sounds_off(f->synth, -1);
            }
        }
    }
    EXPECT_GT(loudest, 0.05);
    EXPECT_LT(differs, 1e-4) << "of at most " << loudest;
}

// The seeds of the loader's fuzz target (tests/fuzz/make-sf2-seeds): a font that plays, and fonts
// whose sizes or offsets claim more than the file holds.
std::string seed(const char* name) {
    return std::string(NALVO_SF2_SEEDS) + "/" + name;
}

struct SeedCase {
    const char* file;
    midi::Sf2Verdict verdict;
};

const SeedCase kSeeds[] = {
    {"plays.sf2", midi::Sf2Verdict::opened},
    {"riff_size_past_end.sf2", midi::Sf2Verdict::opened},
    {"smpl_claims_4gb.sf2", midi::Sf2Verdict::damaged},
    {"sample_past_file_end.sf2", midi::Sf2Verdict::damaged},
    {"sample_past_samples.sf2", midi::Sf2Verdict::damaged},
    {"pdta_claims_4gb.sf2", midi::Sf2Verdict::damaged},
};

// One note on the first program and one on the drums, for a tenth of a second.
const NalvoMidiEvent kNotes[] = {{0, 0, 0, 0x90, 69, 100}, {0, 0, 0, 0x99, 38, 100}};
const NalvoMidiSong kSong = {kNotes, 2, nullptr, 0, 100'000'000};

// The loudest frame the song renders to with the soundfont; -1 when no synthesiser is made.
double loudest_with(const std::string& soundfont) {
    auto synth = midi::Synth::make(kSong, soundfont.c_str());
    if (!synth) {
        return -1;
    }
    std::vector<float> out(2 * 1024);
    double loudest = 0;
    while (const size_t frames = synth->render(out.data(), 1024)) {
        for (size_t i = 0; i < 2 * frames; i++) {
            loudest = std::max(loudest, static_cast<double>(std::fabs(out[i])));
        }
    }
    return loudest;
}

TEST(Sf2FontTest, SizesAndOffsetsAreCheckedAgainstTheFile) {
    for (const SeedCase& c : kSeeds) {
        midi::Sf2Verdict verdict = midi::Sf2Verdict::not_ours;
        const midi::Sf2Font font = midi::open_sample_on_demand(seed(c.file).c_str(), &verdict);
        EXPECT_EQ(verdict, c.verdict) << c.file;
        EXPECT_EQ(font != nullptr, c.verdict == midi::Sf2Verdict::opened) << c.file;
        // A damaged font is offered to no other loader: the synthesiser is not made.
        const double loudest = loudest_with(seed(c.file));
        if (c.verdict == midi::Sf2Verdict::opened) {
            EXPECT_GT(loudest, 0.01) << c.file;
        } else {
            EXPECT_EQ(loudest, -1) << c.file;
        }
    }
}

// Runs in a child whose address space may grow by `room` bytes at most: an allocation past it
// fails, and an exception that escaped through FluidSynth would abort the child.
void limit_growth_to(std::size_t room) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + room;
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
}

constexpr std::size_t kRoom = 512u << 20;

// Under the sanitizers every allocation records its whole stack (scripts/test): fewer mutants
// there keep the test within its time.
#ifdef __SANITIZE_ADDRESS__
constexpr int kMutants = 100;
#else
constexpr int kMutants = 300;
#endif

// The crafted fonts cost no more than their few bytes: nothing is allocated for what a size
// claims past the file.
TEST(Sf2FontDeathTest, DamagedFontsStayWithinTheirSize) {
    EXPECT_EXIT(
        {
            limit_growth_to(kRoom);
            for (const SeedCase& c : kSeeds) {
                loudest_with(seed(c.file));
            }
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Fonts of the system's soundfont with bytes changed where its sizes, offsets and tables are:
// each loads or is refused, and plays within the file's size and its samples.
TEST(Sf2FontDeathTest, MutantsOfTheSystemFontStayWithinTheirSize) {
    std::ifstream in(kSoundfont, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(original.size(), 1000u);
    // Half the changes go to the sizes of the chunks and of the lists' chunks, half to the
    // tables (the pdta list's bytes).
    std::vector<std::size_t> sizes = {4, 5, 6, 7};
    std::vector<std::size_t> tables;
    auto size_at = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(original[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(original[at + 1])) << 8 |
               static_cast<std::size_t>(static_cast<unsigned char>(original[at + 2])) << 16 |
               static_cast<std::size_t>(static_cast<unsigned char>(original[at + 3])) << 24;
    };
    for (std::size_t at = 12; at + 12 <= original.size(); at += 8 + size_at(at + 4)) {
        const std::size_t end = at + 8 + size_at(at + 4);
        for (std::size_t sub = at + 12; sub + 8 <= end; sub += 8 + size_at(sub + 4)) {
            for (std::size_t i = 0; i < 8; i++) {
                sizes.push_back(sub + i);
            }
        }
        for (std::size_t i = 0; i < 8; i++) {
            sizes.push_back(at + i);
        }
        if (original.compare(at + 8, 4, "pdta") == 0) {
            for (std::size_t i = at + 12; i < end; i++) {
                tables.push_back(i);
            }
        }
    }
    ASSERT_FALSE(tables.empty());
    const test_support::TempDir dir("nalvo-sf2");
    const std::string path = dir.file("mutant.sf2");
    std::ofstream(path, std::ios::binary) << original;
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EXIT(
        {
            limit_growth_to(kRoom);
            std::mt19937 random(22);
            for (int mutant = 0; mutant < kMutants; mutant++) {
                // The mutant's bytes written over the original's, and put back after it.
                std::vector<std::size_t> changed;
                for (int n = 1 + mutant % 4; n > 0; n--) {
                    const auto& places = random() % 2 ? sizes : tables;
                    changed.push_back(places[random() % places.size()]);
                    const char byte = static_cast<char>(mutant % 3 == 0 ? 0xFF : random());
                    (void)!pwrite(fd, &byte, 1, static_cast<off_t>(changed.back()));
                }
                loudest_with(path);
                for (std::size_t at : changed) {
                    (void)!pwrite(fd, &original[at], 1, static_cast<off_t>(at));
                }
            }
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    close(fd);
}

} // namespace
