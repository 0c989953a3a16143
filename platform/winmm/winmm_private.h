// winmm_private.h: what the tests of the other libraries and of the program may use of winmm, the
// one header of it they include: the media backend in use and the scripted device, and the readers
// of outside input that the fuzz targets drive (the command strings, MIDI files, MP3 headers); and
// for the process entry, GStreamer's early start.
#pragma once

#include "mci_parse.h"
#include "media_scripted.h"
#include "mp3_gapless.h"
#include "smf.h"

namespace winmm {

// Starts GStreamer, and loads the plugins every pipeline's output uses, on a thread of its own
// while the program makes its window and its tray icon: none of it needs the program, and it is
// most of the time before the first sound. The device's open waits for it. Called once, early.
void start_gstreamer_early();

} // namespace winmm
