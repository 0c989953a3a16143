// gst_midi.cpp: the appsrc that plays the synthesiser. Its signals come on the appsrc's
// streaming thread (more sound wanted) or on the thread that seeks, and GStreamer emits them one
// at a time (both under the source's stream lock), so the synthesiser needs no lock of ours. The
// appsrc is driven through its properties and signals alone, so that the program does not link
// libgstapp for every start: only a MIDI play maps it, with the appsrc's plugin.
#include "gst_midi.h"

namespace winmm {
namespace {

// About 93 ms of sound a buffer: fewer, larger buffers wake the pipeline's threads less often
// (the CPU a play costs falls by about a tenth against 23-ms buffers).
constexpr size_t kFramesPerBuffer = 4096;
constexpr size_t kBytesPerFrame = sizeof(float) * MidiSynth::kChannels;

struct Feed {
    std::shared_ptr<MidiSynth> synth;
};

void end_of_stream(GstElement* appsrc) {
    GstFlowReturn ignored;
    g_signal_emit_by_name(appsrc, "end-of-stream", &ignored);
}

void on_need_data(GstElement* appsrc, guint, gpointer data) {
    MidiSynth& synth = *static_cast<Feed*>(data)->synth;
    const std::uint64_t first = synth.position();
    GstBuffer* buffer =
        gst_buffer_new_allocate(nullptr, kFramesPerBuffer * kBytesPerFrame, nullptr);
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        if (buffer != nullptr) {
            gst_buffer_unref(buffer);
        }
        end_of_stream(appsrc);
        return;
    }
    const size_t frames = synth.render(reinterpret_cast<float*>(map.data), kFramesPerBuffer);
    gst_buffer_unmap(buffer, &map);
    if (frames == 0) {
        gst_buffer_unref(buffer);
        end_of_stream(appsrc);
        return;
    }
    gst_buffer_set_size(buffer, static_cast<gssize>(frames * kBytesPerFrame));
    const std::uint64_t last = first + frames;
    GST_BUFFER_PTS(buffer) = MidiSynth::ns_at(first);
    GST_BUFFER_DURATION(buffer) = MidiSynth::ns_at(last) - MidiSynth::ns_at(first);
    GST_BUFFER_OFFSET(buffer) = first;
    GST_BUFFER_OFFSET_END(buffer) = last;
    // The signal takes a reference of its own.
    GstFlowReturn ignored;
    g_signal_emit_by_name(appsrc, "push-buffer", buffer, &ignored);
    gst_buffer_unref(buffer);
}

gboolean on_seek_data(GstElement*, guint64 ns, gpointer data) {
    static_cast<Feed*>(data)->synth->seek(MidiSynth::frame_at(ns));
    return TRUE;
}

void free_feed(gpointer data, GClosure*) {
    delete static_cast<Feed*>(data);
}

} // namespace

void feed_midi_source(GstElement* appsrc, std::shared_ptr<MidiSynth> synth) {
    const char* format = G_BYTE_ORDER == G_LITTLE_ENDIAN ? "F32LE" : "F32BE";
    GstCaps* caps =
        gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, format, "layout", G_TYPE_STRING,
                            "interleaved", "rate", G_TYPE_INT, MidiSynth::kRate, "channels",
                            G_TYPE_INT, MidiSynth::kChannels, nullptr);
    g_object_set(appsrc, "caps", caps, "format", GST_FORMAT_TIME, "duration",
                 static_cast<guint64>(MidiSynth::ns_at(synth->length())), nullptr);
    gst_caps_unref(caps);
    gst_util_set_object_arg(G_OBJECT(appsrc), "stream-type", "seekable");
    // A source readied anew starts from the beginning.
    synth->seek(0);
    // The feed goes with the need-data handler, when the appsrc is disposed.
    auto* feed = new Feed{std::move(synth)};
    g_signal_connect_data(appsrc, "need-data", G_CALLBACK(on_need_data), feed, free_feed,
                          GConnectFlags{});
    g_signal_connect(appsrc, "seek-data", G_CALLBACK(on_seek_data), feed);
}

void keep_gstreamer_midi_unused() {
    GstCaps* midi = gst_caps_from_string("audio/midi; audio/riff-midi; audio/x-midi-event");
    GList* elements =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODABLE, GST_RANK_NONE);
    for (GList* l = elements; l != nullptr; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        if (gst_element_factory_can_sink_any_caps(factory, midi)) {
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
        }
    }
    gst_plugin_feature_list_free(elements);
    gst_caps_unref(midi);
}

} // namespace winmm
