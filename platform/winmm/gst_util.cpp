// gst_util.cpp: GStreamer's start-up, once per process.
#include "gst_util.h"

#include "gst_midi.h"
#include "winmm_private.h"

#include <system_error>
#include <thread>

namespace winmm {
namespace {

// The output every pipeline ends in, a file's or MIDI's: loading these plugins (and the libraries
// they bring, the sound server's client among them) is most of an open's time. The rest is left
// to the file: a MIDI play never uses the autoplugger or the type finders, and they would cost it
// 2 MB.
constexpr const char* kCommonElements[] = {"audioconvert", "audioresample", "pulsesink"};

void load_common_plugins() {
    for (const char* name : kCommonElements) {
        GstPluginFeature* feature = GST_PLUGIN_FEATURE(gst_element_factory_find(name));
        if (feature == nullptr) {
            continue; // the open says what is missing
        }
        GstOwned<GstPluginFeature> loaded(gst_plugin_feature_load(feature));
        gst_object_unref(feature);
    }
}

} // namespace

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

void start_gstreamer_early() {
    // Joined at the process's end, so that no start is still running while statics go.
    static std::jthread early;
    if (early.joinable()) {
        return;
    }
    try {
        early = std::jthread([] {
            if (gst_started()) {
                load_common_plugins();
            }
        });
    } catch (const std::system_error&) {
        // No thread: the device's open starts GStreamer itself, only later.
    }
}

} // namespace winmm
