// gst_midi.h: MIDI in the device's pipeline: the synthesiser's sound comes in through an appsrc,
// so the output, the clock, the position, seeking and the end of the stream are the pipeline's
// own, as for every other file.
#pragma once

#include "midi_synth_client.h"

#include <gst/gst.h>

#include <memory>

namespace winmm {

// Makes the appsrc play the synthesiser: raw audio timed in frames,
// seekable, with the file's length. The appsrc shares the synthesiser for as long as it lives.
void feed_midi_source(GstElement* appsrc, std::shared_ptr<MidiSynth> synth);

// Keeps GStreamer's own MIDI elements (a parser that can hang on a bad file, its decoders) out of
// every decoder: MIDI is ours alone. Once, when GStreamer starts.
void keep_gstreamer_midi_unused();

} // namespace winmm
