// gst_util.cpp: GStreamer's start-up, once per process.
#include "gst_util.h"

#include "gst_midi.h"

namespace winmm {

bool gst_started() {
    static const bool started = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            core::GErrorOwned owned(error);
            return false;
        }
        keep_gstreamer_midi_unused();
        return true;
    }();
    return started;
}

} // namespace winmm
