// sf2_font_test.cpp: the loader that reads a soundfont's samples as notes need them, against
// FluidSynth's own, on the system's default General MIDI soundfont.
#include "midi/sf2_font.h"

#include <fluidsynth.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
            fluid_synth_add_sfloader(synth, midi::new_sample_on_demand_loader());
        }
        loaded = fluid_synth_sfload(synth, kSoundfont, 1) >= 0;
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

} // namespace
