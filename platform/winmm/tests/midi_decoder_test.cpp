// midi_decoder_test.cpp: MIDI goes to FluidSynth alone, and FluidSynth gets the system's one
// General MIDI soundfont.
#include "winmm/gst_midi.h"
#include "winmm/gst_util.h"

#include <gst/gst.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the MIDI elements GStreamer finds on the system and the soundfont handed to one of them.
// The first test walks the registry's decoders that accept MIDI caps and compares their ranks; the
// second builds a fluiddec, lets configure_midi_element() set it up, reads the property back and
// opens the element. Both need gst_started() to succeed first, since the registry and the
// factories are used right after it.
TEST(MidiDecoderTest, FluidsynthIsTheOnlyMidiDecoder) {
    ASSERT_TRUE(winmm::gst_started());
    GstCaps* midi = gst_caps_from_string("audio/midi; audio/x-midi-event");
    // The lowest rank as the minimum keeps unranked decoders in the list, so their rank can be
    // checked too.
    GList* decoders =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_NONE);
    bool fluidsynth = false;
    for (GList* l = decoders; l != nullptr; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        if (!gst_element_factory_can_sink_any_caps(factory, midi)) {
            continue;
        }
        const std::string name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        const guint rank = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory));
        if (name == "fluiddec") {
            fluidsynth = true;
            EXPECT_GT(rank, guint{GST_RANK_NONE});
        } else {
            EXPECT_EQ(rank, guint{GST_RANK_NONE}) << name << " could still be chosen";
        }
    }
    gst_plugin_feature_list_free(decoders);
    gst_caps_unref(midi);
    EXPECT_TRUE(fluidsynth) << "fluiddec (gstreamer1.0-plugins-bad) is not installed";
}

TEST(MidiDecoderTest, FluidsynthGetsTheDefaultSoundfont) {
    ASSERT_TRUE(winmm::gst_started());
    ASSERT_EQ(access(winmm::kGeneralMidiSoundfont, R_OK), 0)
        << winmm::kGeneralMidiSoundfont << " (timgm6mb-soundfont) is missing";
    GstElement* decoder = gst_element_factory_make("fluiddec", nullptr);
    ASSERT_NE(decoder, nullptr);
    // Turns the floating reference into one the test owns, which the unref at the end gives back.
    gst_object_ref_sink(decoder);
    winmm::configure_midi_element(decoder);
    gchar* soundfont = nullptr;
    g_object_get(decoder, "soundfont", &soundfont, nullptr);
    EXPECT_STREQ(soundfont, winmm::kGeneralMidiSoundfont);
    g_free(soundfont);
    // It loads: the decoder opens with it.
    EXPECT_EQ(gst_element_set_state(decoder, GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(decoder, GST_STATE_NULL);
    gst_object_unref(decoder);
    EXPECT_TRUE(winmm::midi_available());
}

} // namespace
