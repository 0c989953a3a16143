// gst_audio_only.cpp: the decoder's choice of elements, with pictures and text left out.
#include "gst_audio_only.h"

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

// Streams of pictures or text are left undecoded: a dead end for the decoder.
int on_autoplug_select(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
    if (handles_pictures_or_text(factory, GST_ELEMENT_FACTORY_TYPE_DECODER) ||
        handles_pictures_or_text(factory, GST_ELEMENT_FACTORY_TYPE_PARSER)) {
        return kAutoplugSkip;
    }
    return kAutoplugTry;
}

} // namespace

void keep_to_audio(GstElement* decoder) {
    g_signal_connect(decoder, "autoplug-select", G_CALLBACK(on_autoplug_select), nullptr);
}

} // namespace winmm
