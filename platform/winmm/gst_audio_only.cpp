// gst_audio_only.cpp: playbin without pictures. Its audio-only flags leave the video output
// unlinked, but its search for one still creates every video sink that fits a picture stream;
// and decoding a picture loads plugins that carry such sinks.
#include "gst_audio_only.h"

#include "gst_util.h"

#include <cstring>

namespace winmm {
namespace {

constexpr auto kPictureOrText = static_cast<GstElementFactoryListType>(
    GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO | GST_ELEMENT_FACTORY_TYPE_MEDIA_IMAGE |
    GST_ELEMENT_FACTORY_TYPE_MEDIA_SUBTITLE);

// decodebin's GstAutoplugSelectResult, which no installed header declares.
enum AutoplugSelect : int { kAutoplugTry = 0, kAutoplugExpose = 1, kAutoplugSkip = 2 };

bool handles_pictures_or_text(GstElementFactory* factory, GstElementFactoryListType kind) {
    return gst_element_factory_list_is_type(factory, kind | kPictureOrText) != FALSE;
}

// Streams of pictures or text are left undecoded (a dead end for the decoder), and only sinks of
// sound are ever considered.
int on_autoplug_select(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
    const bool sink = gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_SINK);
    if ((sink &&
         !gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_SINK |
                                                        GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO)) ||
        handles_pictures_or_text(factory, GST_ELEMENT_FACTORY_TYPE_DECODER) ||
        handles_pictures_or_text(factory, GST_ELEMENT_FACTORY_TYPE_PARSER)) {
        return kAutoplugSkip;
    }
    return kAutoplugTry;
}

void on_element_setup(GstElement*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory == nullptr) {
        return;
    }
    const gchar* name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
    if (std::strcmp(name, "decodebin") == 0) {
        g_signal_connect(element, "autoplug-select", G_CALLBACK(on_autoplug_select), nullptr);
    }
}

// A sink that takes whatever comes and loads nothing more: it stands where playbin would put a
// picture or text output, so that playbin looks for none.
GstElement* placeholder_sink() {
    return gst_element_factory_make("fakesink", nullptr);
}

} // namespace

void keep_to_audio(GstElement* playbin) {
    g_object_set(playbin, "video-sink", placeholder_sink(), "text-sink", placeholder_sink(),
                 nullptr);
    g_signal_connect(playbin, "element-setup", G_CALLBACK(on_element_setup), nullptr);
}

} // namespace winmm
