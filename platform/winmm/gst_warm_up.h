// gst_warm_up.h: GStreamer's set-up begun before the first open, on a thread of its own, while
// the program makes its window and its tray icon; the first open takes what it made.
#pragma once

#include "gst_util.h"

namespace winmm {

// Waits for the set-up begun early to end, and hands over the sound server's connection it made
// (a sink, READY, not yet named for a file): once; null when there was none. Without a set-up
// begun early it returns at once.
GstOwned<GstElement> finish_warm_up();

} // namespace winmm
