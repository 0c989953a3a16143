// hold_test.cpp: the real media device held and released by the desktop (run under with-pulse):
// the sound at the sink stops and the position stands still while held, nothing ends meanwhile,
// and the play goes on to its end once released; the file's tags, and the changes told. Through
// the device itself: the program's commands have no hold.
#include "fixtures.h"
#include "temp_dir.h"
#include "recorder.h"

#include "winmm/winmm_private.h"

#include <glib.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A bound meant to end a hang, not to time anything.
constexpr gint64 kHangLimitUs = 30 * G_USEC_PER_SEC;

struct Told {
    int ended = 0;
    int failed = 0;
    int changed = 0;
};

class HoldTest : public ::testing::Test {
  protected:
    void Open(const std::string& path) {
        winmm::MediaEvents events{[this] { told_.ended++; }, [this] { told_.failed++; },
                                  [this] { told_.changed++; }};
        ASSERT_EQ(backend_->open(path, std::move(events), media_), 0u);
    }

    // Runs the main context until done() or the hang limit.
    bool RunUntil(const std::function<bool()>& done) {
        const gint64 until = g_get_monotonic_time() + kHangLimitUs;
        while (!done()) {
            if (g_get_monotonic_time() > until) {
                return false;
            }
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(2000);
        }
        return true;
    }
    void RunFor(int ms) {
        const gint64 until = g_get_monotonic_time() + ms * 1000;
        RunUntil([&] { return g_get_monotonic_time() >= until; });
    }

    test_support::TempDir dir_;
    std::unique_ptr<winmm::MediaBackend> backend_ = winmm::make_gst_media_backend();
    std::unique_ptr<winmm::Media> media_;
    Told told_;
};

TEST_F(HoldTest, HeldTheSoundStopsAndThePlayGoesOnToItsEnd) {
    const std::string path = dir_.file("tone.wav");
    fixtures::write_wav(path, 1.5, 440);
    fixtures::MonitorRecorder recorder(dir_.file("out.wav"));
    Open(path);
    ASSERT_TRUE(media_);
    ASSERT_EQ(media_->play(), 0u);
    ASSERT_TRUE(RunUntil([&] { return media_->position_ms() > 300; }));

    const int changes = told_.changed;
    media_->hold(true);
    EXPECT_TRUE(media_->held());
    EXPECT_EQ(told_.changed, changes) << "told inside the call";
    const DWORD held_at = media_->position_ms();
    RunFor(1200); // longer than what is left of the file
    EXPECT_GT(told_.changed, changes);
    EXPECT_EQ(media_->position_ms(), held_at);
    EXPECT_EQ(media_->mode(), winmm::MediaMode::playing);
    EXPECT_EQ(told_.ended, 0);

    media_->hold(false);
    EXPECT_FALSE(media_->held());
    ASSERT_TRUE(RunUntil([&] { return told_.ended > 0; }));
    EXPECT_EQ(told_.failed, 0);
    EXPECT_EQ(media_->position_ms(), media_->length_ms());
    media_.reset();

    // The sound stopped for the hold and came back after it.
    ASSERT_TRUE(recorder.stop());
    int rate = 0;
    const std::vector<float> level = fixtures::wav_level(recorder.path(), rate);
    const fixtures::Span heard = fixtures::sounding(level);
    ASSERT_GT(heard.last, heard.first);
    EXPECT_GT(fixtures::longest_quiet(level, heard.first, heard.last), size_t(rate) * 9 / 10);
}

// The program's commands end a hold, and a device that does not play is not held.
TEST_F(HoldTest, OnlyAPlayIsHeldAndTheProgramsCommandsEndIt) {
    const std::string path = dir_.file("tone.wav");
    fixtures::write_wav(path, 1.0, 440);
    Open(path);
    ASSERT_TRUE(media_);
    media_->hold(true);
    EXPECT_FALSE(media_->held());
    for (const auto& command : std::vector<std::function<void()>>{
             [&] { media_->stop(); }, [&] { media_->seek(0); }, [&] { media_->pause(); },
             [&] { EXPECT_EQ(media_->play(), 0u); }}) {
        ASSERT_EQ(media_->play(), 0u);
        media_->hold(true);
        ASSERT_TRUE(media_->held());
        command();
        EXPECT_FALSE(media_->held());
    }
    ASSERT_TRUE(RunUntil([&] { return told_.ended > 0; }));
}

// An Ogg Vorbis file whose encoder was given the tags.
void write_tagged_ogg(const std::string& path) {
    ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch("audiotestsrc num-buffers=50 ! audioconvert ! "
                                            "vorbisenc name=enc ! oggmux ! filesink name=out",
                                            &error);
    ASSERT_NE(pipeline, nullptr) << (error ? error->message : "");
    GstElement* enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", path.c_str(), nullptr);
    gst_tag_setter_add_tags(GST_TAG_SETTER(enc), GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, "Ça tourne",
                            GST_TAG_ARTIST, "Les Ondes", GST_TAG_ALBUM, "Essais", nullptr);
    gst_object_unref(enc);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* done = gst_bus_timed_pop_filtered(
        bus, 30 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(done), GST_MESSAGE_EOS);
    gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

TEST_F(HoldTest, TheFilesTagsAreRead) {
    const std::string tagged = dir_.file("tagged.ogg");
    write_tagged_ogg(tagged);
    Open(tagged);
    ASSERT_TRUE(media_);
    RunUntil([&] { return !media_->tags().album.empty(); });
    EXPECT_EQ(media_->tags().title, "Ça tourne");
    EXPECT_EQ(media_->tags().artist, "Les Ondes");
    EXPECT_EQ(media_->tags().album, "Essais");

    // A file without any: none, not the name the sound server is given.
    const std::string plain = dir_.file("plain.wav");
    fixtures::write_wav(plain, 0.5, 440);
    Open(plain);
    ASSERT_TRUE(media_);
    ASSERT_EQ(media_->play(), 0u);
    ASSERT_TRUE(RunUntil([&] { return told_.ended > 0; }));
    EXPECT_EQ(media_->tags().title, "");
    EXPECT_EQ(media_->tags().artist, "");
    EXPECT_GT(told_.changed, 0);
}

} // namespace
