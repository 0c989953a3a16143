// gst_util.cpp: GStreamer's start-up, once per process.
#include "gst_util.h"

#include "gst_midi.h"
#include "winmm_private.h"

#include <system_error>
#include <thread>

namespace winmm {
namespace {

// What every file's pipeline is made of, whatever it holds: loading these plugins (and the
// libraries they bring, the sound server's client among them) is most of an open's time. The
// decoders are left to the file: each would only cost memory.
constexpr const char* kCommonElements[] = {"uridecodebin", "typefind", "audioconvert",
                                           "audioresample", "pulsesink"};

void load_common_plugins() {
    for (const char* name : kCommonElements) {
        GstPluginFeature* feature = GST_PLUGIN_FEATURE(gst_element_factory_find(name));
        if (feature == nullptr) {
            continue; // the open says what is missing
        }
        GstOwned<GstPluginFeature> loaded(gst_plugin_feature_load(feature));
        gst_object_unref(feature);
    }
    // What tells a file's kind, which every open asks first.
    GstOwned<GstPlugin> typefinders(gst_plugin_load_by_name("typefindfunctions"));
}

// Joined at the process's end, so that no start is still running while statics go.
struct EarlyStart {
    std::thread thread;
    EarlyStart() = default;
    EarlyStart(const EarlyStart&) = delete;
    EarlyStart& operator=(const EarlyStart&) = delete;
    ~EarlyStart() {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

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
    static EarlyStart early;
    if (early.thread.joinable()) {
        return;
    }
    try {
        early.thread = std::thread([] {
            if (gst_started()) {
                load_common_plugins();
            }
        });
    } catch (const std::system_error&) {
        // No thread: the device's open starts GStreamer itself, only later.
    }
}

} // namespace winmm
