// gst_midi.h: MIDI through FluidSynth with the system's one General MIDI soundfont.
#pragma once

#include <gst/gst.h>

namespace winmm {

// The system's default General MIDI soundfont (on Debian an alternative that
// timgm6mb-soundfont provides). FluidSynth gets this one and no other.
inline constexpr const char* kGeneralMidiSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

// Takes every MIDI decoder but FluidSynth's (fluiddec) out of the choice, so that MIDI always
// sounds the same. Once, when GStreamer starts.
void prefer_fluidsynth_for_midi();

// For each element that a playbin creates: gives fluiddec the soundfont.
void configure_midi_element(GstElement* element);

// Whether an object (an element, or the source of a bus message) is FluidSynth's decoder.
bool is_midi_decoder(GstObject* object);

// Whether MIDI can play at all: fluiddec is installed and the soundfont readable.
bool midi_available();

} // namespace winmm
