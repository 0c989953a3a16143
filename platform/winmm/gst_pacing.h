// gst_pacing.h: the pieces in which a pipeline's decoders hand on their sound.
#pragma once

#include <gst/gst.h>

namespace winmm {

// Makes the audio decoders that the pipeline (or a bin in it) builds hand on their sound in pieces
// at least piece long; only the last piece before the end of a segment or of the stream is shorter,
// so nothing is held back at an end and a repeat still follows on at once.
void pace_decoders(GstElement* pipeline, GstClockTime piece);

} // namespace winmm
