// winmm_private.h: what the process entry, the tests of the other libraries and of the program
// may use of winmm, the one header of it they include: the media engine's set-up begun early, the
// media backend in use and the scripted device, and the readers of outside input that the fuzz
// targets drive (the command strings, MIDI files).
#pragma once

#include "mci_parse.h"
#include "media_scripted.h"
#include "smf.h"

namespace winmm {

// Begins the media engine's set-up on a thread of its own, for a process that will open a file:
// the first open then finds it done (or waits for the rest). Once; the entry calls it.
void begin_media_warm_up();
// Waits for that set-up to end and lets go of what no open took; before the process exits, so
// that no thread of it is still running then.
void end_media_warm_up();

} // namespace winmm
