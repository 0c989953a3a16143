// gst_warm_up.cpp: GStreamer's set-up begun early. Starting GStreamer reads its plugin registry,
// and the first play loads the plugins that every play uses and connects to the sound server;
// done on a thread of its own, that time passes while the program makes its window and its tray
// icon instead of after the open has begun.
#include "gst_warm_up.h"

#include "gst_output.h"
#include "winmm_private.h"

#include <system_error>
#include <thread>

namespace winmm {
namespace {

// The plugins a play loads whatever the file: the playbin and its decoder, the elements they are
// made of, the type finders, and the converters in front of the sink.
constexpr const char* kEveryPlay[] = {"playback",     "coreelements",  "typefindfunctions",
                                      "audioconvert", "audioresample", "volume"};

struct WarmUp {
    std::thread thread;
    GstOwned<GstElement> sink; // the thread's result, read once it has ended
};

WarmUp& warm_up() {
    static WarmUp state;
    return state;
}

void run(GstOwned<GstElement>& sink) {
    if (!gst_started()) {
        return;
    }
    for (const char* name : kEveryPlay) {
        if (GstPlugin* plugin = gst_plugin_load_by_name(name)) {
            gst_object_unref(plugin);
        }
    }
    sink = connect_pulse_sink();
}

} // namespace

void begin_media_warm_up() {
    WarmUp& state = warm_up();
    if (state.thread.joinable()) {
        return;
    }
    try {
        state.thread = std::thread(run, std::ref(state.sink));
    } catch (const std::system_error&) {
        // No thread: the open does it all itself, as it would without this.
    }
}

GstOwned<GstElement> finish_warm_up() {
    WarmUp& state = warm_up();
    if (state.thread.joinable()) {
        state.thread.join();
    }
    return std::move(state.sink);
}

void end_media_warm_up() {
    if (GstOwned<GstElement> unused = finish_warm_up()) {
        gst_element_set_state(unused.get(), GST_STATE_NULL);
    }
}

} // namespace winmm
