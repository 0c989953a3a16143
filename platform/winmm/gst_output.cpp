// gst_output.cpp: picks the audio output. autoaudiosink is not used: where no output works it
// falls back to a fake sink, and the file would "play" in silence.
#include "gst_output.h"

#include <array>

namespace winmm {
namespace {

// Opening a sink (NULL to READY) connects it to its server or device, and fails at once when
// there is none.
GstOwned<GstElement> try_sink(const char* factory) {
    GstElement* made = gst_element_factory_make(factory, nullptr);
    if (made == nullptr) {
        return nullptr;
    }
    GstOwned<GstElement> sink(GST_ELEMENT(gst_object_ref_sink(made)));
    if (gst_element_set_state(sink.get(), GST_STATE_READY) != GST_STATE_CHANGE_SUCCESS) {
        gst_element_set_state(sink.get(), GST_STATE_NULL);
        return nullptr;
    }
    return sink;
}

} // namespace

GstOwned<GstElement> open_audio_output() {
    constexpr std::array<const char*, 2> kSinks{"pulsesink", "alsasink"};
    for (const char* factory : kSinks) {
        if (auto sink = try_sink(factory)) {
            return sink;
        }
    }
    return nullptr;
}

} // namespace winmm
