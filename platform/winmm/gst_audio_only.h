// gst_audio_only.h: keeps a playbin to the sound of a file.
#pragma once

#include <gst/gst.h>

namespace winmm {

// Makes a playbin build no picture or text output, nor decode a picture or a subtitle: a file
// with video plays its sound, and a file of pictures alone has nothing to play. A video sink is
// never even tried: some start threads or open devices as they load (DirectFB, KMS, Wayland).
void keep_to_audio(GstElement* playbin);

} // namespace winmm
