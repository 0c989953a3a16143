// sf2_font.h: a SoundFont 2 loader for FluidSynth that keeps only the soundfont's tables and reads
// a sample from the file when a note first needs it. FluidSynth's own loader, even with dynamic
// sample loading, reads every sample of a program when a channel selects it: with a large
// soundfont most of those are never played.
#pragma once

#include <fluidsynth.h>

namespace midi {

// A loader for the synthesiser to try before its own: it takes SoundFont 2 files of 16-bit
// samples and leaves every other file (compressed samples, 24-bit samples, not a SoundFont) to
// FluidSynth's loader. The synthesiser owns it once added.
fluid_sfloader_t* new_sample_on_demand_loader();

} // namespace midi
