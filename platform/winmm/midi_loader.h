// midi_loader.h: winmm's loader of the MIDI module: the module is loaded the first time a MIDI
// file opens, so a process that plays anything else never maps FluidSynth.
#pragma once

#include "midi/midi_private.h"

namespace winmm {

// The module's table; null when the module can't be loaded. Either outcome is remembered for the
// life of the process (a loaded module is never unloaded: FluidSynth keeps global state).
const NalvoMidiModule* midi_module();

} // namespace winmm
