// gst_pipeline.h: the device's own pipeline, built for sound alone: the source (a file through
// GStreamer's autoplugging, kept to audio, or the MIDI synthesiser's appsrc) into
// audioconvert ! audioresample ! the sound output.
#pragma once

#include "gst_util.h"
#include "midi_synth_client.h"

#include <memory>

namespace winmm {

// A file's pipeline, from its URI; null when GStreamer lacks an element of it. Its decoders are
// the file's audio decoders alone; a file with no sound in it fails to preroll ("no sound in
// it").
GstOwned<GstElement> make_file_pipeline(const char* uri);
// A MIDI file's: the synthesiser plays into the same tail.
GstOwned<GstElement> make_midi_pipeline(std::shared_ptr<MidiSynth> synth);

// Puts the sound output at the end of the tail, in place of the one there before (the pipeline
// stands in NULL).
void attach_output(GstElement* pipeline, GstElement* sink);

// The pad where the sound enters the tail: what reaches it is the file's stream.
GstOwned<GstPad> tail_input(GstElement* pipeline);

} // namespace winmm
