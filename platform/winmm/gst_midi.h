// gst_midi.h: MIDI in the playbin: the synthesiser's sound comes in through an appsrc (the
// playbin's uri "appsrc://"), so the output, the clock, the position, seeking and the end of the
// stream are the playbin's own, as for every other file.
#pragma once

#include "midi_synth_client.h"

#include <gst/gst.h>

#include <memory>

namespace winmm {

// The playbin's uri for a MIDI file.
inline constexpr const char* kMidiUri = "appsrc://";

// Makes the appsrc that the playbin created play the synthesiser: raw audio timed in frames,
// seekable, with the file's length. The appsrc shares the synthesiser for as long as it lives.
void feed_midi_source(GstElement* appsrc, std::shared_ptr<MidiSynth> synth);

// Keeps GStreamer's own MIDI elements (a parser that can hang on a bad file, its decoders) out of
// every playbin: MIDI is ours alone. Once, when GStreamer starts.
void keep_gstreamer_midi_unused();

} // namespace winmm
