// pacing_test.cpp: decoders paced to the output's refill, on real GStreamer with files the test
// encodes (in a playbin, whose decodebin builds them as the device's does). What reaches the sink
// comes in pieces at least a refill long, and all of it comes: the last, shorter piece of a segment
// reaches the sink before the segment's end does, so a play that follows on (the program's repeat)
// misses nothing of the end.
#include "fixtures.h"
#include "temp_dir.h"

#include "winmm/gst_output.h"
#include "winmm/gst_pacing.h"
#include "winmm/gst_util.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using winmm::GstOwned;

// playbin's GstPlayFlags: audio only.
constexpr guint kPlayFlagAudio = 0x2;
constexpr auto kWaitLimit = std::chrono::seconds(20);

// What the sink got of one segment: each piece's size in bytes, until the segment's end.
struct Received {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<gsize> pieces;
    bool segment_done = false;
};

GstPadProbeReturn on_sink_data(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& got = *static_cast<Received*>(data);
    std::lock_guard<std::mutex> hold(got.lock);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        if (!got.segment_done) {
            got.pieces.push_back(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
        }
    } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT_DONE) {
        got.segment_done = true;
        got.changed.notify_all();
    }
    return GST_PAD_PROBE_OK;
}

struct Play {
    std::vector<gsize> pieces;
    GstAudioInfo format;
    bool ended = false;

    double ms(gsize bytes) const {
        return 1000.0 * static_cast<double>(bytes) / GST_AUDIO_INFO_BPF(&format) /
               GST_AUDIO_INFO_RATE(&format);
    }
};

// Plays the file once as the device does (one segment from the start, ending in SEGMENT_DONE)
// into a sink that takes everything at once; paced or not.
Play play_segment(const std::string& path, bool paced) {
    Play play;
    gst_audio_info_init(&play.format);
    GstOwned<GstElement> playbin(
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("playbin", nullptr))));
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    g_object_set(playbin.get(), "uri", uri, "audio-sink", sink, "flags", kPlayFlagAudio, nullptr);
    g_free(uri);
    if (paced) {
        winmm::pace_decoders(playbin.get(), winmm::kOutputRefill);
    }
    Received got;
    GstOwned<GstPad> pad(gst_element_get_static_pad(sink, "sink"));
    gst_pad_add_probe(pad.get(),
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      on_sink_data, &got, nullptr);

    gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
    if (gst_element_get_state(playbin.get(), nullptr, nullptr, 10 * GST_SECOND) !=
        GST_STATE_CHANGE_SUCCESS) {
        ADD_FAILURE() << path << " does not preroll";
        gst_element_set_state(playbin.get(), GST_STATE_NULL);
        return play;
    }
    // The preroll's pieces came before the segment: only the segment's count.
    {
        std::lock_guard<std::mutex> hold(got.lock);
        got.pieces.clear();
    }
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT |
                                                 GST_SEEK_FLAG_ACCURATE);
    EXPECT_TRUE(gst_element_seek(playbin.get(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                                 GST_SEEK_TYPE_NONE, 0));
    gst_element_get_state(playbin.get(), nullptr, nullptr, 10 * GST_SECOND);
    gst_element_set_state(playbin.get(), GST_STATE_PLAYING);
    {
        std::unique_lock<std::mutex> hold(got.lock);
        play.ended = got.changed.wait_for(hold, kWaitLimit, [&] { return got.segment_done; });
        play.pieces = got.pieces;
    }
    if (GstCaps* caps = gst_pad_get_current_caps(pad.get())) {
        gst_audio_info_from_caps(&play.format, caps);
        gst_caps_unref(caps);
    }
    gst_element_set_state(playbin.get(), GST_STATE_NULL);
    return play;
}

gsize total(const std::vector<gsize>& pieces) {
    gsize sum = 0;
    for (gsize piece : pieces) {
        sum += piece;
    }
    return sum;
}

struct Format {
    const char* name;
    fixtures::Encoding encoding;
};

// Their decoders give a frame at a time, far shorter than a refill: a Vorbis block, an MP3 frame
// (1152 samples). (FLAC's frames, 4608 samples as its encoder writes them, are longer already.)
const Format kFormats[] = {
    {"ogg", fixtures::Encoding::ogg_vorbis},
    {"mp3", fixtures::Encoding::mp3},
};

class PacingTest : public ::testing::TestWithParam<Format> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(winmm::gst_started());
        path_ = dir_.file(std::string("tone.") + GetParam().name);
        fixtures::write_encoded(path_, GetParam().encoding, 2.0, 440);
    }

    test_support::TempDir dir_;
    std::string path_;
};

TEST_P(PacingTest, TheSinkGetsRefillsAndEverySampleBeforeTheSegmentEnds) {
    const Play plain = play_segment(path_, false);
    const Play paced = play_segment(path_, true);
    ASSERT_TRUE(plain.ended && paced.ended) << "no SEGMENT_DONE reached the sink";
    ASSERT_GT(GST_AUDIO_INFO_RATE(&paced.format), 0);
    ASSERT_GE(paced.pieces.size(), 2u);

    // Unpaced, the pieces are shorter than a refill (else this file shows nothing).
    const double refill_ms = static_cast<double>(winmm::kOutputRefill / GST_MSECOND);
    EXPECT_LT(plain.ms(plain.pieces.front()), refill_ms);
    // Paced, every piece but the segment's last is a refill or more.
    size_t short_pieces = 0;
    for (size_t i = 0; i + 1 < paced.pieces.size(); i++) {
        short_pieces += paced.ms(paced.pieces[i]) < refill_ms ? 1 : 0;
    }
    EXPECT_EQ(short_pieces, 0u) << "of " << paced.pieces.size();
    // And nothing of the sound is missing or held back past the segment's end.
    EXPECT_EQ(total(paced.pieces), total(plain.pieces));
    EXPECT_GT(paced.ms(total(paced.pieces)), 1900);
}

INSTANTIATE_TEST_SUITE_P(Formats, PacingTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
