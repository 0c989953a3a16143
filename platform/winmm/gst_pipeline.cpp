// gst_pipeline.cpp: the pipeline's elements and their links. uridecodebin hands on a pad for
// each stream it decodes to raw sound; the first is linked to the tail, on the streaming thread
// that found it.
#include "gst_pipeline.h"

#include "gst_audio_only.h"
#include "gst_midi.h"
#include "gst_output.h"
#include "gst_pacing.h"

#include <cstring>

namespace winmm {
namespace {

constexpr const char* kConvert = "convert";
constexpr const char* kResample = "resample";
constexpr const char* kOutput = "output";

GstOwned<GstPad> input_of(GstElement* element) {
    return GstOwned<GstPad>(gst_element_get_static_pad(element, "sink"));
}

bool is_sound(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    bool sound = false;
    if (caps != nullptr && gst_caps_get_size(caps) > 0) {
        const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
        sound = std::strncmp(name, "audio/", 6) == 0;
    }
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
    return sound;
}

// One sound stream plays: the first.
void on_pad_added(GstElement*, GstPad* pad, gpointer convert) {
    GstOwned<GstPad> input = input_of(static_cast<GstElement*>(convert));
    if (!gst_pad_is_linked(input.get()) && is_sound(pad)) {
        gst_pad_link(pad, input.get());
    }
}

// Every stream is known and none was sound (pictures alone, say): the preroll ends with an
// error, as for a file that does not decode.
void on_no_more_pads(GstElement* decoder, gpointer convert) {
    GstOwned<GstPad> input = input_of(static_cast<GstElement*>(convert));
    if (gst_pad_is_linked(input.get())) {
        return;
    }
    GError* error =
        g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, "no sound in it");
    gst_element_post_message(decoder, gst_message_new_error(GST_OBJECT(decoder), error, nullptr));
    g_error_free(error);
}

// A pipeline of the source and the tail, linked where the source has a pad of its own already;
// null when an element is missing.
GstOwned<GstElement> with_tail(GstElement* made_source) {
    GstElement* convert = gst_element_factory_make("audioconvert", kConvert);
    GstElement* resample = gst_element_factory_make("audioresample", kResample);
    if (made_source == nullptr || convert == nullptr || resample == nullptr) {
        for (GstElement* e : {made_source, convert, resample}) {
            if (e != nullptr) {
                gst_object_unref(gst_object_ref_sink(e));
            }
        }
        return nullptr;
    }
    GstOwned<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    gst_bin_add_many(GST_BIN(pipeline.get()), made_source, convert, resample, nullptr);
    gst_element_link(convert, resample);
    return pipeline;
}

} // namespace

GstOwned<GstElement> make_file_pipeline(const char* uri) {
    GstElement* decoder = gst_element_factory_make("uridecodebin", "source");
    GstOwned<GstElement> pipeline = with_tail(decoder);
    if (!pipeline) {
        return nullptr;
    }
    GstCaps* sound = gst_caps_from_string("audio/x-raw");
    g_object_set(decoder, "uri", uri, "caps", sound, "expose-all-streams", FALSE, nullptr);
    gst_caps_unref(sound);
    keep_to_audio(decoder);
    GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline.get()), kConvert);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(on_pad_added), convert);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(on_no_more_pads), convert);
    gst_object_unref(convert); // the pipeline keeps it, as long as the decoder
    pace_decoders(pipeline.get(), kOutputRefill);
    return pipeline;
}

GstOwned<GstElement> make_midi_pipeline(std::shared_ptr<MidiSynth> synth) {
    GstElement* source = gst_element_factory_make("appsrc", "source");
    GstOwned<GstElement> pipeline = with_tail(source);
    if (!pipeline) {
        return nullptr;
    }
    feed_midi_source(source, std::move(synth));
    GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline.get()), kConvert);
    gst_element_link(source, convert);
    gst_object_unref(convert);
    return pipeline;
}

void attach_output(GstElement* pipeline, GstElement* sink) {
    GstBin* bin = GST_BIN(pipeline);
    GstOwned<GstElement> resample(gst_bin_get_by_name(bin, kResample));
    if (GstOwned<GstElement> old{gst_bin_get_by_name(bin, kOutput)}) {
        gst_element_unlink(resample.get(), old.get());
        gst_bin_remove(bin, old.get());
    }
    gst_object_set_name(GST_OBJECT(sink), kOutput);
    gst_bin_add(bin, sink);
    gst_element_link(resample.get(), sink);
}

GstOwned<GstPad> tail_input(GstElement* pipeline) {
    GstOwned<GstElement> convert(gst_bin_get_by_name(GST_BIN(pipeline), kConvert));
    return input_of(convert.get());
}

} // namespace winmm
