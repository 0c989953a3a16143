// sf2_font.h: a SoundFont 2 loader for FluidSynth that keeps only the soundfont's tables and reads
// a sample from the file when a note first needs it. FluidSynth's own loader, even with dynamic
// sample loading, reads every sample of a program when a channel selects it: with a large
// soundfont most of those are never played.
#pragma once

#include <fluidsynth.h>

#include <memory>

namespace midi {

// What became of a file offered to the loader.
enum class Sf2Verdict {
    opened,   // a SoundFont 2 of 16-bit samples, read
    not_ours, // compressed or 24-bit samples, or not a SoundFont: for FluidSynth's loader
    damaged,  // a SoundFont 2 whose sizes or offsets do not fit the file: for no loader
};

struct Sf2Close {
    void operator()(fluid_sfont_t* sfont) const;
};
using Sf2Font = std::unique_ptr<fluid_sfont_t, Sf2Close>;

// The soundfont at the path, for fluid_synth_add_sfont (the synthesiser owns it once added);
// null with the verdict why. Every size and offset is checked against the file before it is
// used, so what it holds is bounded by the file's size and the samples notes have read; an
// allocation that fails is a damaged font or a silent note, never an exception.
Sf2Font open_sample_on_demand(const char* path, Sf2Verdict* verdict);

} // namespace midi
