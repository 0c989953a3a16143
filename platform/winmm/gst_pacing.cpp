// gst_pacing.cpp: decoders give their sound one frame of the format at a time (a Vorbis or an
// MP3 frame is about 25 ms), and each piece costs a wake of the thread behind the output's queue,
// a write to the sound server and the server's reply. The output takes sound a refill at a time,
// so pieces of that size cost the least and delay nothing it would play. GStreamer's audio
// decoder base class gathers its output to its "min-latency" before it pushes, and pushes what
// it has gathered at the end of a segment or of the stream.
#include "gst_pacing.h"

namespace winmm {
namespace {

// GStreamer's audio decoder base class: registered once a decoder built on it has loaded, and
// looked up by its name so that the program need not link libgstaudio for it.
bool is_audio_decoder(GstElement* element) {
    const GType base = g_type_from_name("GstAudioDecoder");
    return base != 0 && g_type_is_a(G_OBJECT_TYPE(element), base);
}

void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer data) {
    if (is_audio_decoder(element)) {
        const auto piece = static_cast<gint64>(GPOINTER_TO_SIZE(data));
        g_object_set(element, "min-latency", piece, nullptr);
    }
}

} // namespace

void pace_decoders(GstElement* pipeline, GstClockTime piece) {
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(on_element_added),
                     GSIZE_TO_POINTER(static_cast<gsize>(piece)));
}

} // namespace winmm
