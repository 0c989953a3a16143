// gst_audio_only.h: keeps a decoder to the sound of a file.
#pragma once

#include <gst/gst.h>

namespace winmm {

// Makes a uridecodebin or decodebin decode no picture nor subtitle, nor even parse one: a file
// with video plays its sound, and a file of pictures alone has nothing to play. No element that
// handles pictures is ever loaded: some start threads or open devices as they load (DirectFB,
// KMS, Wayland).
void keep_to_audio(GstElement* decoder);

} // namespace winmm
