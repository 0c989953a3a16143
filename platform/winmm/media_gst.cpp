// media_gst.cpp: the real media device, a GStreamer playbin. Its bus is watched on GLib's
// default main context, the one the thread's message loop runs, so the end of a stream and its
// errors arrive on the program's one thread.
#include "media.h"

#include "gst_audio_only.h"
#include "gst_midi.h"
#include "gst_output.h"
#include "gst_pacing.h"
#include "gst_sink_end.h"
#include "gst_util.h"
#include "midi_loader.h"
#include "midi_synth_client.h"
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
// playbin's GstPlayFlags: audio only, and no volume element (nobody changes the volume). The
// converters stay: they pass through what the sink takes, and convert what it does not.
constexpr guint kPlayFlagAudio = 0x2;
// The end of a play is told this long before its last sound, so that a play from the start that
// follows at once (the program's repeat) joins on without a gap; the sink still holds that much.
constexpr GstClockTime kFollowOnLead = 200 * GST_MSECOND;
// A play's end that comes before any of its sound has reached the sink is looked at again this
// often, for at most this long, before the play counts as one without a sound.
constexpr guint kSoundCheckMs = 50;
constexpr gint64 kSoundWaitUs = G_USEC_PER_SEC;
// A sound output that fails (its server gone or restarting) is looked for again this often, for
// at most this long, before the play counts as failed.
constexpr guint kReconnectTryMs = 100;
constexpr gint64 kReconnectUs = 2 * G_USEC_PER_SEC;
// A try's stream that is not ready this soon is let go, and the next try makes a new one: a
// freshly started PipeWire leaves a stream made before its session manager ran unlinked for good.
constexpr GstClockTime kReconnectSettleLimit = 400 * GST_MSECOND;
// An end reckoned from an estimated length is told once the sink has the stream's last sound;
// should it never say, at most this long after the estimate.
constexpr GstClockTime kUnknownEndBound = 5 * GST_SECOND;
// How often a wait for the last sound looks at the sink.
constexpr gulong kDrainPollUs = 5000;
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
                    std::string& why) {
    midi.reset();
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

class GstMedia final : public Media {
  public:
    explicit GstMedia(MediaEvents events) : events_(std::move(events)) {}

    ~GstMedia() override {
        drop_end_now();
        drop_timer(changed_idle_);
        drop_timer(end_timer_);
        drop_timer(tail_timer_);
        drop_timer(reconnect_.timer);
        watch_.reset();
        if (pipeline_) {
            // Closed right after its end: what the sink still holds is the file's last sound.
            if (tail_) {
                drain();
            }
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
        if (MCIERROR err = check_file(path, midi, exact_length_, why_)) {
            return err;
        }
        if (!gst_started()) {
            why_ = "GStreamer could not start";
            return MCIERR_CANNOT_LOAD_DRIVER;
        }
        core::GCharOwned uri;
        if (midi) {
            if (MCIERROR err = open_midi(*midi)) {
                return err;
            }
            uri.reset(g_strdup(kMidiUri));
        } else {
            GError* raw = nullptr;
            uri.reset(gst_filename_to_uri(path.c_str(), &raw));
            core::GErrorOwned error(raw);
            if (!uri) {
                why_ = "no URI for the path";
                return MCIERR_FILE_NOT_FOUND;
            }
        }
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        if (playbin == nullptr) {
            why_ = "GStreamer has no playbin (gstreamer1.0-plugins-base)";
            return MCIERR_CANNOT_LOAD_DRIVER;
        }
        pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
        sink_ = open_audio_output(path);
        if (!sink_) {
            why_ = "no sound output (no sound server took the connection, and no ALSA device "
                   "opened)";
            return MCIERR_HARDWARE;
        }
        sink_end_ = std::make_unique<SinkEnd>(sink_.get());
        g_object_set(pipeline_.get(), "uri", uri.get(), "audio-sink", sink_.get(), "flags",
                     kPlayFlagAudio, nullptr);
        keep_to_audio(pipeline_.get());
        pace_decoders(pipeline_.get(), kOutputRefill);
        if (midi_) {
            g_signal_connect(pipeline_.get(), "source-setup",
                             G_CALLBACK(&GstMedia::on_source_setup), this);
        }
        if (MCIERROR err = preroll()) {
            return err;
        }
        // The play runs as one segment: at its end the stream says so (SEGMENT_DONE) and the
        // sink plays out what it holds, so that a play from the start can follow on. A stream
        // that cannot do this ends as streams do (EOS).
        query_length();
        take_tags();
        seek_to(0, true);
        gint audio_streams = 0;
        g_object_get(pipeline_.get(), "n-audio", &audio_streams, nullptr);
        if (audio_streams == 0) {
            why_ = "not a media file (no sound in it)";
            return MCIERR_INVALID_FILE;
        }
        // On the default context itself, whatever context a caller may have pushed.
        GstOwned<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        watch_.reset(gst_bus_create_watch(bus.get()));
        g_source_set_callback(watch_.get(), G_SOURCE_FUNC(&GstMedia::on_bus), this, nullptr);
        g_source_attach(watch_.get(), nullptr);
        return 0;
    }

    MCIERROR play() override {
        if (broken_) {
            return MCIERR_DEVICE_NOT_READY;
        }
        held_ = false;
        announce();
        if (reconnect_.timer != 0) {
            reconnect_.playing = true;
            mode_ = MediaMode::playing;
            return 0;
        }
        if (tail_ && rewound_) {
            // The program's repeat: the start follows the end's last sound, still playing,
            // without a gap.
            drop_timer(tail_timer_);
            tail_ = rewound_ = at_end_ = source_done_ = false;
            if (midi_) {
                midi_->follow_on();
            }
            began(true);
            seek_to(0, false);
            mode_ = MediaMode::playing;
            return 0;
        }
        if (at_end_) {
            // Played to its end already: this play is over at once, and says so from the main
            // context, as a real end would.
            if (idle_ == 0) {
                idle_ = g_idle_add(&GstMedia::on_end_now, this);
            }
            return 0;
        }
        if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            return MCIERR_HARDWARE;
        }
        began(false);
        mode_ = MediaMode::playing;
        if (source_done_) {
            arm_end_timer();
        }
        return 0;
    }

    void pause() override {
        if (broken_ || mode_ != MediaMode::playing) {
            return;
        }
        end_hold();
        if (reconnect_.timer != 0) {
            reconnect_.playing = false;
            mode_ = MediaMode::paused;
            return;
        }
        drop_timer(end_timer_);
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        mode_ = MediaMode::paused;
    }

    void stop() override {
        if (broken_) {
            return;
        }
        end_hold();
        if (reconnect_.timer != 0) {
            reconnect_.playing = false;
            mode_ = MediaMode::stopped;
            return;
        }
        drop_end_now();
        mode_ = MediaMode::stopped;
        if (tail_) {
            return; // the end's last sound plays on; the stream stands at its end
        }
        drop_timer(end_timer_);
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
    }

    void seek(DWORD ms) override {
        if (broken_) {
            return;
        }
        end_hold();
        if (reconnect_.timer != 0) {
            reconnect_.playing = false;
            reconnect_.at_ms = ms;
            last_position_ = ms;
            mode_ = MediaMode::stopped;
            return;
        }
        drop_end_now();
        mode_ = MediaMode::stopped;
        if (tail_ && ms == 0) {
            // The start of the stream is where the end's segment seeks on to; nothing sounds
            // before play.
            rewound_ = true;
            at_end_ = false;
            last_position_ = 0;
            return;
        }
        settle_tail();
        drop_timer(end_timer_);
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        settle();
        DWORD target = length_ms() > 0 ? std::min(ms, length_ms()) : ms;
        if (!seek_to(target, true) && target == 0) {
            // A stream that cannot seek still goes back to its start by prerolling again.
            gst_element_set_state(pipeline_.get(), GST_STATE_READY);
            gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        }
        settle();
        at_end_ = false;
        source_done_ = false;
    }

    MediaMode mode() override { return broken_ ? MediaMode::not_ready : mode_; }

    DWORD position_ms() override {
        if (rewound_) {
            return 0;
        }
        if (at_end_) {
            return length_ms();
        }
        gint64 ns = 0;
        if (!broken_ && gst_element_query_position(pipeline_.get(), GST_FORMAT_TIME, &ns)) {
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
        if (!broken_ && (length_ == 0 || (estimated_length() && !end_known_))) {
            query_length();
        }
        return length_;
    }

    void hold(bool held) override {
        if (held == held_ || (held && (broken_ || mode_ != MediaMode::playing))) {
            return;
        }
        held_ = held;
        announce();
        if (reconnect_.timer != 0) {
            reconnect_.playing = !held;
            return;
        }
        if (held) {
            drop_timer(end_timer_);
            gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
            return;
        }
        // The wait for a play's first sound starts again: none came while held.
        play_began_us_ = g_get_monotonic_time();
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
        if (source_done_) {
            arm_end_timer();
        }
    }

    bool held() override { return held_; }

    MediaTags tags() override { return tags_; }

  private:
    // The program's command ends the desktop's hold; the command itself sets the pipeline.
    void end_hold() {
        if (held_) {
            held_ = false;
            announce();
        }
    }

    // Tells the desktop's side, from the main context, that what it shows has changed; changes
    // that come together are told once.
    void announce() {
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

    // The file's own tags, as playbin keeps them for its sound stream; a tag message says more
    // may have come. Not the sink's: they carry the stream's name for the sound server.
    void take_tags() {
        GstTagList* list = nullptr;
        g_signal_emit_by_name(pipeline_.get(), "get-audio-tags", 0, &list);
        if (list == nullptr) {
            return;
        }
        bool news = false;
        for (auto [tag, field] :
             {std::pair{GST_TAG_TITLE, &tags_.title}, std::pair{GST_TAG_ARTIST, &tags_.artist},
              std::pair{GST_TAG_ALBUM, &tags_.album}}) {
            gchar* value = nullptr;
            if (gst_tag_list_get_string(list, tag, &value) && value != nullptr && *value != '\0' &&
                *field != value) {
                *field = value;
                news = true;
            }
            g_free(value);
        }
        gst_tag_list_unref(list);
        if (news) {
            announce();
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

    static void on_source_setup(GstElement*, GstElement* source, gpointer data) {
        feed_midi_source(source, static_cast<GstMedia*>(data)->midi_);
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

    // The stream has handed the sink everything: the end is told shortly before its last sound.
    // An estimated length may end well before the last sound or after it, so such an end waits
    // for the sink to have it all (on_bus sets the timer again then); the estimate, and then
    // some, only bounds the wait should the sink never say.
    void arm_end_timer() {
        drop_timer(end_timer_);
        const gint64 end = sound_end();
        const gint64 at = std::max<gint64>(sink_position(), 0);
        gint64 wait = end > 0 ? end - at - static_cast<gint64>(kFollowOnLead)
                              : length_ns() - at + static_cast<gint64>(kUnknownEndBound);
        wait = std::max<gint64>(wait, 0);
        end_timer_ = g_timeout_add(static_cast<guint>(wait / static_cast<gint64>(GST_MSECOND)),
                                   &GstMedia::on_end_timer, this);
    }

    // Waits until the sink has played what it holds: its position reaches the end, or stands
    // still once the sink has it all (it has run dry), with a bound should the sink never say.
    // Before the sink knows the end of an estimated length, a position that stands still may
    // only be a sink that has not started yet.
    void drain() {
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

    // The end's last sound has played and no play followed: the device stands at the end (or
    // at the start, when the program sought there), paused, as after any other end.
    void settle_tail() {
        if (!tail_) {
            return;
        }
        drain();
        drop_timer(tail_timer_);
        tail_ = false;
        gst_element_set_state(pipeline_.get(), GST_STATE_PAUSED);
        if (rewound_) {
            rewound_ = false;
            seek_to(0, true);
            source_done_ = false;
        }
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
            announce();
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

    void drop_end_now() {
        if (idle_ != 0) {
            g_source_remove(idle_);
            idle_ = 0;
        }
    }

    // The event handlers run last: what they do may close this device.
    static gboolean on_bus(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_SEGMENT_DONE:
                self->source_done_ = true;
                if (self->mode_ == MediaMode::playing && !self->held_) {
                    self->arm_end_timer();
                }
                break;
            case GST_MESSAGE_APPLICATION:
                if (!SinkEnd::is_end_message(message)) {
                    break;
                }
                // Where the sound ends is now known, and an estimated length becomes it.
                if (self->estimated_length()) {
                    self->take_known_end();
                }
                // The sink has the stream's last sound: the end is told from where it ends.
                if (self->end_timer_ != 0) {
                    self->arm_end_timer();
                }
                break;
            case GST_MESSAGE_EOS:
                if (!self->sounded()) {
                    self->fail_silent();
                    break;
                }
                self->drop_timer(self->end_timer_);
                self->at_end_ = true;
                self->mode_ = MediaMode::stopped;
                gst_element_set_state(self->pipeline_.get(), GST_STATE_PAUSED);
                self->announce();
                report(self->events_.ended);
                break;
            case GST_MESSAGE_TAG:
                self->take_tags();
                break;
            case GST_MESSAGE_DURATION_CHANGED:
                if (self->estimated_length() && !self->end_known_) {
                    self->query_length();
                    self->announce();
                }
                break;
            case GST_MESSAGE_ERROR:
                if (!self->reconnect(message)) {
                    self->fail(error_text(message));
                }
                break;
            default:
                break;
        }
        return G_SOURCE_CONTINUE;
    }

    // The sound output failed in the middle of a play: its server went away, or is restarting.
    // The pipeline lets go of it and tries again for a while, to go on from where it was; true
    // while that goes on. Anything else (a stream that breaks, the end's last sound) fails.
    bool reconnect(GstMessage* message) {
        if (reconnect_.timer != 0) {
            return true; // the output's further complaints, or a try's
        }
        if (broken_ || tail_ || rewound_ || !read_error(message).from_sink) {
            return false;
        }
        reconnect_.why = error_text(message);
        reconnect_.playing = mode_ == MediaMode::playing;
        reconnect_.at_ms = position_ms();
        reconnect_.until_us = g_get_monotonic_time() + kReconnectUs;
        drop_timer(end_timer_);
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        reconnect_.timer = g_timeout_add(kReconnectTryMs, &GstMedia::on_reconnect_try, this);
        return true;
    }

    // One try: the pipeline prerolls again with a new connection to the output, at the
    // position it stood at, and plays on if it played.
    bool try_reconnect() {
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
        g_object_set(pipeline_.get(), "audio-sink", sink_.get(), nullptr);
        if (preroll(kReconnectSettleLimit) != 0) {
            gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
            return false;
        }
        seek_to(reconnect_.at_ms, true);
        source_done_ = false;
        if (reconnect_.playing &&
            gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
            return false;
        }
        return true;
    }

    static gboolean on_reconnect_try(gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        if (self->try_reconnect()) {
            self->reconnect_.timer = 0;
            return G_SOURCE_REMOVE;
        }
        if (g_get_monotonic_time() < self->reconnect_.until_us) {
            return G_SOURCE_CONTINUE;
        }
        self->reconnect_.timer = 0;
        self->fail(self->reconnect_.why + " (no sound output came back)");
        return G_SOURCE_REMOVE;
    }

    // The stream broke: the device can play no more, and the user is told why.
    void fail(const std::string& why) {
        // A broken stream often reports more than once; the first report is the one.
        if (broken_) {
            return;
        }
        broken_ = true;
        tail_ = rewound_ = false;
        drop_timer(end_timer_);
        drop_timer(tail_timer_);
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        core::error_line("winmm", "play " + core::quoted_utf8(path_) + ": " + why);
        report(events_.failed);
    }

    void began(bool follow_on) {
        follow_on_ = follow_on;
        segments_at_play_ = sink_end_->segments();
        play_began_us_ = g_get_monotonic_time();
    }

    // Whether this play has handed the sink a sound of its own: a play that follows on gets a
    // segment of its own at the sink; any other starts with a fresh segment there already. A
    // file of no length has none to hand.
    bool sounded() const {
        return length_ns() <= 0 || (sink_end_->sounded() &&
                                    (!follow_on_ || sink_end_->segments() != segments_at_play_));
    }

    // A play that reaches its end without a sound of its own: the file no longer holds what
    // it held at the open (overwritten, cut short). Told as its end, each play again would end
    // at once; it is a failure.
    void fail_silent() { fail("the file no longer decodes: its play ended without a sound"); }

    static gboolean on_end_timer(gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        self->end_timer_ = 0;
        if (!self->sounded()) {
            // The sound may still be on its way behind what the sink holds; once there, the end
            // is reckoned from it.
            if (g_get_monotonic_time() - self->play_began_us_ < kSoundWaitUs) {
                self->end_timer_ = g_timeout_add(kSoundCheckMs, &GstMedia::on_sound_check, self);
            } else {
                self->fail_silent();
            }
            return G_SOURCE_REMOVE;
        }
        self->at_end_ = true;
        self->tail_ = true;
        self->mode_ = MediaMode::stopped;
        // Should no play follow, the device settles once the last sound has surely played.
        self->tail_timer_ = g_timeout_add(static_cast<guint>(2 * kFollowOnLead / GST_MSECOND),
                                          &GstMedia::on_tail_over, self);
        self->announce();
        report(self->events_.ended);
        return G_SOURCE_REMOVE;
    }

    static gboolean on_sound_check(gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        if (!self->sounded()) {
            return on_end_timer(data);
        }
        self->end_timer_ = 0;
        self->arm_end_timer();
        return G_SOURCE_REMOVE;
    }

    static gboolean on_tail_over(gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        self->tail_timer_ = 0;
        self->settle_tail();
        return G_SOURCE_REMOVE;
    }

    static gboolean on_end_now(gpointer data) {
        auto* self = static_cast<GstMedia*>(data);
        self->idle_ = 0;
        report(self->events_.ended);
        return G_SOURCE_REMOVE;
    }

    // A sound output being looked for again: until when, where the play stood, whether it
    // played, and why the output failed.
    struct Reconnect {
        guint timer = 0;
        gint64 until_us = 0;
        DWORD at_ms = 0;
        bool playing = false;
        std::string why;
    } reconnect_;
    std::string path_;              // for the line that says why a play failed
    bool follow_on_ = false;        // the play joined on at the end of the one before
    unsigned segments_at_play_ = 0; // the sink's segments when the play began
    gint64 play_began_us_ = 0;
    std::shared_ptr<MidiSynth> midi_; // for a MIDI file, what its source plays
    GstOwned<GstElement> pipeline_;
    GstOwned<GstElement> sink_;
    std::unique_ptr<SinkEnd> sink_end_;
    MediaEvents events_;
    MediaMode mode_ = MediaMode::stopped;
    core::GSourceOwned watch_;
    bool at_end_ = false;
    bool broken_ = false;
    // The stream has handed everything to the sink (SEGMENT_DONE).
    bool source_done_ = false;
    // The end has been told while the sink still plays its last sound; the pipeline plays on.
    bool tail_ = false;
    // In the tail, the program sought to the start: a play now follows on seamlessly.
    bool rewound_ = false;
    guint idle_ = 0;
    guint end_timer_ = 0;
    guint tail_timer_ = 0;
    DWORD length_ = 0;
    gint64 duration_ns_ = 0;
    bool exact_length_ = false;
    bool end_known_ = false; // an estimated length has become where the sound ends
    bool held_ = false;      // the desktop's pause
    MediaTags tags_;
    guint changed_idle_ = 0;
    DWORD last_position_ = 0;
    std::string why_;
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
