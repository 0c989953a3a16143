// gst_output.h: the audio output a media device plays to.
#pragma once

#include "gst_util.h"

#include <string>

namespace winmm {

// How much sound the output takes from the stream at each refill: a background player needs no
// low latency, and an output that takes a tenth of a second at a time lets the player, the
// sound server and the device sleep in between.
inline constexpr GstClockTime kOutputRefill = 100 * GST_MSECOND;

// A sink that reaches a real output, already opened (READY): pulsesink when a PulseAudio server
// answers (one that is there but refuses is asked again for 2 s, and while its queue of
// connections stays full for up to 20 s), else alsasink when the
// default ALSA device opens. Null when neither does: the layer never plays into a silent sink, so
// that a missing output shows as a failed open. The sound server's stream is named for the
// program and for the file at path.
GstOwned<GstElement> open_audio_output(const std::string& path);

} // namespace winmm
