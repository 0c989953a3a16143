// testing.h: for the layer's tests: the soundfont MIDI files play with, in place of the system's
// default General MIDI soundfont (an empty path puts the system's back).
#pragma once

#include <string>

namespace winmm {

void set_general_midi_soundfont(std::string path);

} // namespace winmm
