// gst_midi.cpp: the MIDI decoder and its soundfont.
#include "gst_midi.h"

#include "gst_util.h"

#include <cstring>
#include <unistd.h>

namespace winmm {
namespace {

constexpr const char* kFluidsynth = "fluiddec";

} // namespace

void prefer_fluidsynth_for_midi() {
    GstCaps* midi = gst_caps_from_string("audio/midi; audio/x-midi-event");
    GList* decoders =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_NONE);
    for (GList* l = decoders; l != nullptr; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        const gchar* name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        if (std::strcmp(name, kFluidsynth) != 0 &&
            gst_element_factory_can_sink_any_caps(factory, midi)) {
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
        }
    }
    gst_plugin_feature_list_free(decoders);
    gst_caps_unref(midi);
}

bool is_midi_decoder(GstObject* object) {
    if (!GST_IS_ELEMENT(object)) {
        return false;
    }
    GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(object));
    return factory != nullptr &&
           std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), kFluidsynth) == 0;
}

void configure_midi_element(GstElement* element) {
    if (is_midi_decoder(GST_OBJECT(element))) {
        g_object_set(element, "soundfont", kGeneralMidiSoundfont, nullptr);
    }
}

bool midi_available() {
    GstOwned<GstElementFactory> factory(gst_element_factory_find(kFluidsynth));
    return factory != nullptr && access(kGeneralMidiSoundfont, R_OK) == 0;
}

} // namespace winmm
