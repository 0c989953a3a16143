// media_gst.cpp: the real media device, a GStreamer pipeline of its own. Its bus is watched on
// GLib's default main context, the one the thread's message loop runs, so the end of a stream and
// its errors arrive on the program's one thread.
#include "media.h"

#include "gst_output.h"
#include "gst_pipeline.h"
#include "gst_sample_trim.h"
#include "gst_sink_end.h"
#include "gst_tags.h"
#include "gst_util.h"
#include "midi_loader.h"
#include "midi_synth_client.h"
#include "mp3_gapless.h"
#include "play_phase.h"
#include "smf.h"

#include "core/core_private.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace winmm {
namespace {

// A bound on each wait for the pipeline to settle, so that a stuck stream ends the wait; no
// timing depends on it.
constexpr GstClockTime kSettleLimit = 10 * GST_SECOND;
// The end of a play is told this long before its last sound, so that a play from the start that
// follows at once (the program's repeat) joins on without a gap; the sink still holds that much.
constexpr GstClockTime kFollowOnLead = 200 * GST_MSECOND;
// A reconnect's stream that is not ready this soon is let go, and the next try makes a new one: a
// freshly started PipeWire leaves a stream made before its session manager ran unlinked for good.
constexpr GstClockTime kReconnectSettleLimit = 400 * GST_MSECOND;
// An end reckoned from an estimated length is told once the sink has the stream's last sound;
// should it never say, at most this long after the estimate.
constexpr GstClockTime kUnknownEndBound = 5 * GST_SECOND;
// How often a wait for the last sound looks at the sink.
constexpr gulong kDrainPollUs = 5000;
// An MP3's first frame, which holds the Info tag, is at most this long.
constexpr size_t kInfoFrameRead = 2048;
// The MP3 decoders' own delay (mpg123's and libavcodec's alike), before the encoder's delay.
constexpr std::uint64_t kMp3DecoderDelay = 529;
// MIDI files are small: one larger than this is refused rather than held in memory.
constexpr off_t kMidiSizeLimit = 16 * 1024 * 1024;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string read_up_to(int fd, size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, bytes.data() + got, count - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// What the path names, before GStreamer sees it: a file that is not there, not a regular file
// or empty is refused here. A MIDI file is read whole into midi. exact_length says whether the
// format states its length to the sample (FLAC, RIFF), not as an estimate (MP3). why says what
// was wrong.
MCIERROR check_file(const std::string& path, std::optional<std::string>& midi, bool& exact_length,
                    std::optional<Mp3Gapless>& mp3, std::string& why) {
    midi.reset();
    mp3.reset();
    exact_length = false;
    if (path.empty()) {
        why = "no file named";
        return MCIERR_FILE_NOT_FOUND;
    }
    // Non-blocking, so that a named pipe cannot hold the open.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        why = errno == ENOENT ? "no such file" : std::strerror(errno);
        return MCIERR_FILE_NOT_FOUND;
    }
    struct stat st{};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        if (S_ISDIR(st.st_mode)) {
            why = "a folder, not a media file";
        } else if (S_ISREG(st.st_mode)) {
            why = "an empty file, not a media file";
        } else {
            why = "not a regular file";
        }
        return MCIERR_INVALID_FILE;
    }
    std::string head = read_up_to(fd.get(), 12);
    exact_length = head.substr(0, 4) == "fLaC" || head.substr(0, 4) == "RIFF";
    if (head.substr(0, 4) != "MThd" && !is_riff_midi(head)) {
        if (const auto frame = mp3_first_frame(head); frame && !exact_length) {
            std::string bytes(kInfoFrameRead, '\0');
            const ssize_t got =
                pread(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(*frame));
            bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
            mp3 = read_mp3_gapless(bytes);
        }
        return 0;
    }
    if (st.st_size > kMidiSizeLimit) {
        why = "a MIDI file larger than " + std::to_string(kMidiSizeLimit >> 20) + " MB";
        return MCIERR_INVALID_FILE;
    }
    midi = head + read_up_to(fd.get(), static_cast<size_t>(st.st_size) - head.size());
    return 0;
}

// An error the pipeline reported: its GError, and whether the sink (the sound output) raised it.
struct PipelineError {
    core::GErrorOwned error;
    bool from_sink = false;
};

PipelineError read_error(GstMessage* message) {
    GError* raw = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &raw, &debug);
    core::GCharOwned debug_text(debug);
    GstObject* source = GST_MESSAGE_SRC(message);
    return {core::GErrorOwned(raw),
            GST_IS_ELEMENT(source) && GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SINK)};
}

// The MCI code for an error the pipeline reported, and why in words, GStreamer's own.
MCIERROR error_code(GstMessage* message, std::string& why) {
    const PipelineError e = read_error(message);
    const std::string told = e.error ? std::string(" (") + e.error->message + ")" : std::string();
    if (e.from_sink) {
        why = "no sound output" + told;
        return MCIERR_HARDWARE;
    }
    if (e.error && e.error->domain == GST_RESOURCE_ERROR &&
        (e.error->code == GST_RESOURCE_ERROR_NOT_FOUND ||
         e.error->code == GST_RESOURCE_ERROR_OPEN_READ)) {
        why = "cannot be read" + told;
        return MCIERR_FILE_NOT_FOUND;
    }
    // Anything else (no type found, no decoder for it, a stream that does not decode) is a file
    // this device cannot play.
    why = "not a media file" + told;
    return MCIERR_INVALID_FILE;
}

// A MIDI file's fault in words.
const char* smf_fault_text(SmfFault fault) {
    switch (fault) {
        case SmfFault::not_midi:
            return "no MIDI header";
        case SmfFault::bad_header:
            return "a damaged header";
        case SmfFault::format:
            return "a MIDI format other than 0 and 1";
        case SmfFault::division:
            return "no time division";
        case SmfFault::chunk_past_end:
            return "cut short";
        case SmfFault::event_past_track:
            return "an event past the end of its track";
        case SmfFault::long_number:
            return "a number of more than four bytes";
        case SmfFault::no_status:
            return "a data byte without a status";
        case SmfFault::too_long:
            return "longer than 49 days";
    }
    return "damaged";
}

// Why the pipeline failed, in GStreamer's words, for the line that tells the user.
std::string error_text(GstMessage* message) {
    const PipelineError e = read_error(message);
    std::string text = e.from_sink ? "the sound output failed" : "the stream does not decode";
    if (e.error && e.error->message != nullptr) {
        text += std::string(": ") + e.error->message;
    }
    return text;
}

DWORD to_ms(gint64 ns) {
    if (ns <= 0) {
        return 0;
    }
    return static_cast<DWORD>(std::min<gint64>(ns / GST_MSECOND, 0xFFFFFFFF));
}

// Runs an event handler from a GLib callback, where no exception may pass. A copy: the handler
// may close the device that holds it.
void report(std::function<void()> handler) {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (...) {
        // Out of memory while posting a notification: it is lost, the stream state is not.
    }
}

class GstMedia final : public Media, PlayStream {
  public:
    explicit GstMedia(MediaEvents events) : events_(std::move(events)) {}

    ~GstMedia() override {
        phases_.close();
        drop_timer(changed_idle_);
        watch_.reset();
        if (pipeline_) {
            gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        }
    }

    GstMedia(const GstMedia&) = delete;
    GstMedia& operator=(const GstMedia&) = delete;

    // Why the open failed, for the error channel.
    const std::string& why() const { return why_; }

    MCIERROR open(const std::string& path) {
        path_ = path;
        std::optional<std::string> midi;
        std::optional<Mp3Gapless> mp3;
        if (MCIERROR err = check_file(path, midi, exact_length_, mp3, why_)) {
            return err;
        }
        if (!gst_started()) {
            why_ = "GStreamer could not start";
            return MCIERR_CANNOT_LOAD_DRIVER;
        }
        if (midi) {
            if (MCIERROR err = open_midi(*midi)) {
                return err;
            }
            pipeline_ = make_midi_pipeline(midi_);
        } else {
            GError* raw = nullptr;
            core::GCharOwned uri(gst_filename_to_uri(path.c_str(), &raw));
            core::GErrorOwned error(raw);
            if (!uri) {
                why_ = "no URI for the path";
                return MCIERR_FILE_NOT_FOUND;
            }
            pipeline_ = make_file_pipeline(uri.get());
        }
        if (!pipeline_) {
            why_ = "GStreamer lacks uridecodebin, appsrc, audioconvert or audioresample "
                   "(gstreamer1.0-plugins-base)";
            return MCIERR_CANNOT_LOAD_DRIVER;
        }
        sink_ = open_audio_output(path);
        if (!sink_) {
            why_ = "no sound output (no sound server took the connection, and no ALSA device "
                   "opened)";
            return MCIERR_HARDWARE;
        }
        sink_end_ = std::make_unique<SinkEnd>(sink_.get());
        attach_output(pipeline_.get(), sink_.get());
        tag_watch_ = std::make_unique<TagWatch>(tail_input(pipeline_.get()).get());
        if (mp3) {
            // The encoder recorded its delay and padding: only the sound's own samples play,
            // and a repeat joins its last to its first.
            trim_ = std::make_unique<SampleTrim>(tail_input(pipeline_.get()).get(),
                                                 mp3->delay + kMp3DecoderDelay, mp3->samples());
        }
        if (MCIERROR err = preroll()) {
            return err;
        }
        // The play runs as one segment: at its end the stream says so (SEGMENT_DONE) and the
        // sink plays out what it holds, so that a play from the start can follow on. A stream
        // that cannot do this ends as streams do (EOS).
        query_length();
        if (mp3 && mp3->rate > 0) {
            duration_ns_ = static_cast<gint64>(
                gst_util_uint64_scale_round(mp3->samples(), GST_SECOND, mp3->rate));
            length_ = to_ms(duration_ns_);
            end_known_ = true;
        }
        take_tags();
        seek_to(0, true);
        // On the default context itself, whatever context a caller may have pushed.
        GstOwned<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        watch_.reset(gst_bus_create_watch(bus.get()));
        g_source_set_callback(watch_.get(), G_SOURCE_FUNC(&GstMedia::on_bus), this, nullptr);
        g_source_attach(watch_.get(), nullptr);
        return 0;
    }

    MCIERROR play() override { return phases_.play(); }
    void pause() override { phases_.pause(); }
    void stop() override { phases_.stop(); }
    void seek(DWORD ms) override { phases_.seek(ms); }
    void hold(bool held) override { phases_.hold(held); }
    bool held() override { return phases_.held(); }
    MediaMode mode() override { return phases_.mode(); }
    MediaTags tags() override { return tags_; }

    DWORD position_ms() override {
        if (const auto fixed = phases_.position_ms(length_ms())) {
            return *fixed;
        }
        gint64 ns = 0;
        if (phases_.phase() != Phase::broken &&
            gst_element_query_position(pipeline_.get(), GST_FORMAT_TIME, &ns)) {
            last_position_ = to_ms(ns);
        }
        // An estimated length (MP3's) can fall short of the sound: the position stops there
        // rather than pass it, so a progress never reads over 100%.
        if (estimated_length()) {
            const DWORD length = length_ms(); // as the estimate now stands
            return length > 0 ? std::min(last_position_, length) : last_position_;
        }
        return last_position_;
    }

    DWORD length_ms() override {
        // Some streams know their length only once they run; an estimated one is asked again,
        // as the parser refines it while it reads on, until the sound's end is known.
        if (phases_.phase() != Phase::broken &&
            (length_ == 0 || (estimated_length() && !end_known_))) {
            query_length();
        }
        return length_;
    }

  private:
    // What the phases ask of the pipeline.
    bool run() override {
        return gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) !=
               GST_STATE_CHANGE_FAILURE;
    }

    void halt() override { gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED); }

    void begin(bool follow_on) override {
        if (follow_on) {
            if (midi_) {
                midi_->follow_on();
            }
        }
        follow_on_ = follow_on;
        segments_at_play_ = sink_end_->segments();
        if (follow_on) {
            seek_to(0, false);
        }
    }

    void stand_at(DWORD ms) override {
        halt();
        settle();
        DWORD target = length_ms() > 0 ? std::min(ms, length_ms()) : ms;
        if (!seek_to(target, true) && target == 0) {
            // A stream that cannot seek still goes back to its start by prerolling again.
            gst_element_set_state(pipeline_.get(), GST_STATE_READY);
            gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        }
        settle();
        last_position_ = target;
    }

    // Waits until the sink has played what it holds: its position reaches the end, or stands
    // still once the sink has it all (it has run dry), with a bound should the sink never say.
    // Before the sink knows the end of an estimated length, a position that stands still may
    // only be a sink that has not started yet.
    void drain() override {
        const gint64 deadline = g_get_monotonic_time() + G_USEC_PER_SEC * 2;
        constexpr int kStillPolls = 5;
        gint64 last = sink_position();
        for (int still = 0; still < kStillPolls && last >= 0;) {
            const gint64 end = sound_end();
            if ((end > 0 && last + static_cast<gint64>(GST_MSECOND) >= end) ||
                g_get_monotonic_time() >= deadline) {
                break;
            }
            g_usleep(kDrainPollUs);
            const gint64 now = sink_position();
            still = now == last && end > 0 ? still + 1 : 0;
            last = now;
        }
    }

    // Whether this play has handed the sink a sound of its own: a play that follows on gets a
    // segment of its own at the sink; any other starts with a fresh segment there already. A
    // file of no length has none to hand.
    bool sounded() override {
        return length_ns() <= 0 || (sink_end_->sounded() &&
                                    (!follow_on_ || sink_end_->segments() != segments_at_play_));
    }

    // The end is told shortly before its last sound. An estimated length may end well before
    // the last sound or after it, so such an end waits for the sink to have it all (the phases
    // reckon again then); the estimate, and then some, only bounds the wait should the sink
    // never say.
    uint32_t ms_to_end() override {
        const gint64 end = sound_end();
        const gint64 at = std::max<gint64>(sink_position(), 0);
        const gint64 wait = end > 0 ? end - at - static_cast<gint64>(kFollowOnLead)
                                    : length_ns() - at + static_cast<gint64>(kUnknownEndBound);
        return static_cast<uint32_t>(std::max<gint64>(wait, 0) / GST_MSECOND);
    }

    DWORD stream_position_ms() override {
        gint64 ns = 0;
        if (gst_element_query_position(pipeline_.get(), GST_FORMAT_TIME, &ns)) {
            last_position_ = to_ms(ns);
        }
        return last_position_;
    }

    void let_go() override { gst_element_set_state(pipeline_.get(), GST_STATE_NULL); }

    // One try: the pipeline prerolls again with a new connection to the output, at the
    // position it stood at, and plays on if it played.
    bool reconnect(DWORD ms, bool play) override {
        GstOwned<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        gst_bus_set_flushing(bus.get(), TRUE); // what the failed tries said is no news
        gst_bus_set_flushing(bus.get(), FALSE);
        // A sink of its own for each try: one whose connection failed stays failed.
        GstOwned<GstElement> sink = open_audio_output(path_);
        if (!sink) {
            return false;
        }
        sink_ = std::move(sink);
        sink_end_ = std::make_unique<SinkEnd>(sink_.get());
        attach_output(pipeline_.get(), sink_.get());
        if (preroll(kReconnectSettleLimit) != 0) {
            gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
            return false;
        }
        seek_to(ms, true);
        begin(false);
        if (play && !run()) {
            gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
            return false;
        }
        return true;
    }

    int64_t now_us() override { return g_get_monotonic_time(); }

    void arm(uint32_t ms) override {
        drop_timer(timer_);
        timer_ = g_timeout_add(ms, &GstMedia::on_timer, this);
    }

    void disarm() override { drop_timer(timer_); }

    void ended() override { report(events_.ended); }

    // The stream broke: the device can play no more, and the user is told why.
    void failed(const std::string& why) override {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        core::error_line("winmm", "play " + core::quoted_utf8(path_) + ": " + why);
        report(events_.failed);
    }

    // Tells the desktop's side, from the main context, that what it shows has changed; changes
    // that come together are told once.
    void changed() override {
        if (changed_idle_ == 0 && events_.changed) {
            changed_idle_ = g_idle_add(&GstMedia::on_changed, this);
        }
    }

    static gboolean on_changed(gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        self->changed_idle_ = 0;
        report(self->events_.changed);
        return G_SOURCE_REMOVE;
    }

    static gboolean on_timer(gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        self->timer_ = 0;
        self->phases_.timer(); // last: it may close the device
        return G_SOURCE_REMOVE;
    }

    // The file's own tags, as they went by; a tag message says more may have come.
    void take_tags() {
        const MediaTags now = tag_watch_->tags();
        bool news = false;
        for (auto [seen, field] :
             {std::pair{&now.title, &tags_.title}, std::pair{&now.artist, &tags_.artist},
              std::pair{&now.album, &tags_.album}}) {
            if (!seen->empty() && *seen != *field) {
                *field = *seen;
                news = true;
            }
        }
        if (news) {
            changed();
        }
    }

    // Reads the file and readies the synthesiser: a file that can't be read end to end is
    // refused here, and so is MIDI without a soundfont to play it.
    MCIERROR open_midi(const std::string& bytes) {
        auto read = read_smf(bytes);
        if (const SmfFault* fault = std::get_if<SmfFault>(&read)) {
            why_ = std::string("not a MIDI file that can be played: ") + smf_fault_text(*fault);
            return MCIERR_INVALID_FILE;
        }
        auto song = std::make_shared<const Song>(std::move(std::get<Song>(read)));
        const std::string& soundfont = general_midi_soundfont();
        midi_ = MidiSynth::make(std::move(song), soundfont);
        if (midi_) {
            return 0;
        }
        if (midi_module() == nullptr) {
            why_ = "no MIDI player (" NALVO_MIDI_MODULE_FILE " or FluidSynth could not be loaded)";
        } else if (access(soundfont.c_str(), R_OK) != 0) {
            why_ = "no soundfont at " + soundfont;
        } else {
            why_ = "the soundfont at " + soundfont + " could not be loaded";
        }
        return MCIERR_CANNOT_LOAD_DRIVER;
    }

    // Pauses the pipeline: it then has its first buffers at the sink (prerolled), or has said
    // why it cannot.
    MCIERROR preroll(GstClockTime limit = kSettleLimit) {
        GstOwned<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        constexpr auto kWanted = static_cast<GstMessageType>(
            GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_TAG);
        GstStateChangeReturn change = gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        if (change == GST_STATE_CHANGE_FAILURE) {
            GstMessageOwned message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
            if (message) {
                return error_code(message.get(), why_);
            }
            why_ = "not a media file";
            return MCIERR_INVALID_FILE;
        }
        if (change != GST_STATE_CHANGE_ASYNC) {
            return 0;
        }
        const gint64 deadline = g_get_monotonic_time() + limit / GST_USECOND;
        for (;;) {
            const gint64 left_us = deadline - g_get_monotonic_time();
            GstMessageOwned message;
            if (left_us > 0) {
                message.reset(
                    gst_bus_timed_pop_filtered(bus.get(), left_us * GST_USECOND, kWanted));
            }
            if (!message) {
                why_ = "the media engine was not ready within " +
                       (limit % GST_SECOND == 0 ? std::to_string(limit / GST_SECOND) + " s"
                                                : std::to_string(limit / GST_MSECOND) + " ms");
                return MCIERR_DEVICE_NOT_READY;
            }
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
                return error_code(message.get(), why_);
            }
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_TAG) {
                take_tags();
                continue;
            }
            if (GST_MESSAGE_SRC(message.get()) == GST_OBJECT(pipeline_.get())) {
                return 0;
            }
        }
    }

    void settle() { gst_element_get_state(pipeline_.get(), nullptr, nullptr, kSettleLimit); }

    // A seek that ends in SEGMENT_DONE instead of EOS. Flushing: what was queued is dropped and
    // the pipeline prerolls there; not flushing: the stream goes on from there after what the
    // sink still holds.
    bool seek_to(DWORD ms, bool flush) {
        auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE |
                                               (flush ? GST_SEEK_FLAG_FLUSH : 0));
        // Where the length is exact, the segment ends there: flacparse takes its end a little
        // further, and the next segment would start that much later. An estimated length
        // (MP3's) could cut the last sound, so such a segment runs to the stream's end.
        const gint64 stop = exact_length_ || midi_ ? length_ns() : 0;
        const bool sought =
            gst_element_seek(pipeline_.get(), 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                             static_cast<gint64>(ms) * GST_MSECOND,
                             stop > 0 ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE, stop) != FALSE;
        if (flush) {
            settle();
        }
        return sought;
    }

    // Where the sink stands in the stream, -1 when it cannot say.
    gint64 sink_position() {
        gint64 ns = -1;
        if (!gst_element_query_position(sink_.get(), GST_FORMAT_TIME, &ns)) {
            return -1;
        }
        return ns;
    }

    // Where the sound ends: where the sink's last buffer ends once the sink has it all, else the
    // length where the format states it; 0 while an estimated length (MP3's) is all there is.
    gint64 sound_end() {
        if (const gint64 end = sink_end_->end(); end >= 0) {
            return end;
        }
        return exact_length_ || midi_ ? length_ns() : 0;
    }

    static void drop_timer(guint& timer) {
        if (timer != 0) {
            g_source_remove(timer);
            timer = 0;
        }
    }

    // Kept for the plays that follow (a repeat): the file's end does not move.
    void take_known_end() {
        if (const gint64 end = sink_end_->end(); end > 0) {
            duration_ns_ = end;
            length_ = to_ms(end);
            end_known_ = true;
            changed();
        }
    }

    void query_length() {
        gint64 ns = 0;
        if (gst_element_query_duration(pipeline_.get(), GST_FORMAT_TIME, &ns) && ns > 0) {
            length_ = to_ms(ns);
            duration_ns_ = ns;
        }
    }

    gint64 length_ns() const { return duration_ns_; }

    bool estimated_length() const { return !exact_length_ && !midi_; }

    // The event handlers run last: what they do may close this device.
    static gboolean on_bus(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_SEGMENT_DONE:
                self->phases_.handed_all();
                break;
            case GST_MESSAGE_APPLICATION:
                if (!SinkEnd::is_end_message(message)) {
                    break;
                }
                // Where the sound ends is now known, and an estimated length becomes it.
                if (self->estimated_length()) {
                    self->take_known_end();
                }
                self->phases_.sink_has_end();
                break;
            case GST_MESSAGE_EOS:
                self->phases_.stream_ended();
                break;
            case GST_MESSAGE_ERROR:
                self->phases_.error(read_error(message).from_sink, error_text(message));
                break;
            case GST_MESSAGE_TAG:
                self->take_tags();
                break;
            case GST_MESSAGE_DURATION_CHANGED:
                if (self->estimated_length() && !self->end_known_) {
                    self->query_length();
                    self->changed();
                }
                break;
            default:
                break;
        }
        return G_SOURCE_CONTINUE;
    }

    std::string path_;                // for the line that says why a play failed
    bool follow_on_ = false;          // the play joined on at the end of the one before
    unsigned segments_at_play_ = 0;   // the sink's segments when the play began
    std::shared_ptr<MidiSynth> midi_; // for a MIDI file, what its source plays
    GstOwned<GstElement> pipeline_;
    GstOwned<GstElement> sink_;
    std::unique_ptr<SinkEnd> sink_end_;
    std::unique_ptr<TagWatch> tag_watch_;
    std::unique_ptr<SampleTrim> trim_;
    MediaEvents events_;
    core::GSourceOwned watch_;
    guint timer_ = 0;
    guint changed_idle_ = 0;
    DWORD length_ = 0;
    gint64 duration_ns_ = 0;
    bool exact_length_ = false;
    bool end_known_ = false; // an estimated length has become where the sound ends
    DWORD last_position_ = 0;
    MediaTags tags_;
    std::string why_;
    PlayPhases phases_{*this}; // acts on all of the above
};

class GstBackend final : public MediaBackend {
  public:
    MCIERROR open(const std::string& path, MediaEvents events,
                  std::unique_ptr<Media>& media) override {
        auto device = std::make_unique<GstMedia>(std::move(events));
        if (MCIERROR err = device->open(path)) {
            core::GCharOwned shown(g_filename_display_name(path.c_str()));
            core::error_line("winmm",
                             "open " + core::quoted_utf8(shown.get()) + ": " + device->why());
            return err;
        }
        media = std::move(device);
        return 0;
    }
};

} // namespace

std::unique_ptr<MediaBackend> make_gst_media_backend() {
    return std::make_unique<GstBackend>();
}

} // namespace winmm
