// testing.h: for the layer's tests: the soundfont MIDI files play with, in place of the system's
// default General MIDI soundfont, and the MIDI module's file, in place of the one beside the
// binary (the next MIDI open loads it; a module once loaded stays mapped). An empty path puts the
// usual one back.
#pragma once

#include <string>

namespace winmm {

void set_general_midi_soundfont(std::string path);
void set_midi_module_file(std::string path);

} // namespace winmm
