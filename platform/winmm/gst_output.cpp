// gst_output.cpp: picks the audio output. autoaudiosink is not used: where no output works it
// falls back to a fake sink, and the file would "play" in silence.
#include "gst_output.h"

#include "socket_queue.h"

#include "core/core_private.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace winmm {
namespace {

// A second of sound queued at the server, topped up a refill at a time, instead of waking a
// hundred times a second. Pause, stop and seek still act at once: the server drops what is
// queued.
constexpr gint64 kPulseBufferUs = 1000000;
constexpr gint64 kPulseRefillUs = static_cast<gint64>(kOutputRefill / GST_USECOND);

// A sound server that is there refuses connections while its queue of them is full (many
// players starting at once); it is asked again for a while before the next output is tried: for
// 2 s, and for as long as its socket says the queue is full (a loaded machine, a server held
// still), up to 20 s.
constexpr auto kRefusedRetryLimit = std::chrono::seconds(2);
constexpr auto kBusyRetryLimit = std::chrono::seconds(20);
constexpr int kRetryPauseMs = 40; // and as much again at random, so that the retries spread

// The media name of the sound server's stream. pulsesink names its stream "Playback Stream" and
// renames it after the title, the artist, the description or the location of each tag list
// that reaches it; so every tag list that comes is given the file's name as its title, and one
// is sent with the first buffer (the stream exists by then) for a file that has no tags.
struct StreamName {
    std::string name;
    bool sent = false;
};

GstTagList* named_tags(const GstTagList* tags, const std::string& name) {
    GstTagList* named = tags ? gst_tag_list_copy(tags) : gst_tag_list_new_empty();
    for (const char* tag :
         {GST_TAG_ARTIST, GST_TAG_PERFORMER, GST_TAG_DESCRIPTION, GST_TAG_LOCATION}) {
        gst_tag_list_remove_tag(named, tag);
    }
    gst_tag_list_add(named, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, name.c_str(), nullptr);
    return named;
}

GstPadProbeReturn on_sink_data(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& stream = *static_cast<StreamName*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        if (!stream.sent) {
            stream.sent = true;
            gst_pad_send_event(pad, gst_event_new_tag(named_tags(nullptr, stream.name)));
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        gchar* title = nullptr;
        bool named = gst_tag_list_get_string(tags, GST_TAG_TITLE, &title) && title != nullptr &&
                     stream.name == title && !gst_tag_list_get_tag_size(tags, GST_TAG_ARTIST) &&
                     !gst_tag_list_get_tag_size(tags, GST_TAG_PERFORMER);
        g_free(title);
        if (!named) {
            GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_tag(named_tags(tags, stream.name));
            gst_event_unref(event);
        }
    }
    return GST_PAD_PROBE_OK;
}

// The stream as the sound server lists it: whose it is and what it plays, so that a mixer shows
// "Nalvo — song.mid" and keeps the program's volume apart from other programs'. On the sink
// itself, not through the environment, which the process's other clients would share.
void name_stream(GstElement* sink, const std::string& media_name) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "stream-properties") == nullptr) {
        return; // alsasink: a device has no streams to name
    }
    const std::string pid = std::to_string(getpid());
    GstStructure* properties = gst_structure_new(
        "properties", "application.name", G_TYPE_STRING, core::kAppName, "application.id",
        G_TYPE_STRING, core::program_name().c_str(), "application.icon_name", G_TYPE_STRING,
        core::kAppIconName, "application.process.id", G_TYPE_STRING, pid.c_str(), "media.role",
        G_TYPE_STRING, "music", "media.name", G_TYPE_STRING, media_name.c_str(), nullptr);
    g_object_set(sink, "client-name", core::kAppName, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
    GstOwned<GstPad> pad(gst_element_get_static_pad(sink, "sink"));
    gst_pad_add_probe(pad.get(),
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      on_sink_data, new StreamName{media_name},
                      [](gpointer data) { delete static_cast<StreamName*>(data); });
}

// Opening a sink (NULL to READY) connects it to its server or device, and fails at once when
// there is none.
GstOwned<GstElement> try_sink(const char* factory, const std::string& media_name) {
    GstElement* made = gst_element_factory_make(factory, nullptr);
    if (made == nullptr) {
        return nullptr;
    }
    GstOwned<GstElement> sink(GST_ELEMENT(gst_object_ref_sink(made)));
    if (std::string_view(factory) == "pulsesink") {
        g_object_set(sink.get(), "buffer-time", kPulseBufferUs, "latency-time", kPulseRefillUs,
                     nullptr);
    }
    name_stream(sink.get(), media_name);
    if (gst_element_set_state(sink.get(), GST_STATE_READY) != GST_STATE_CHANGE_SUCCESS) {
        gst_element_set_state(sink.get(), GST_STATE_NULL);
        return nullptr;
    }
    return sink;
}

bool is_socket(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The socket of the PulseAudio server (or one that speaks its protocol) to connect to: the one
// PULSE_SERVER names, or the user's own. Empty for a server named otherwise (over the network, a
// list); nullopt when the socket is not there.
std::optional<std::string> pulse_socket() {
    std::string path;
    if (const char* named = std::getenv("PULSE_SERVER"); named != nullptr && named[0] != '\0') {
        std::string_view server(named);
        if (server.starts_with("unix:")) {
            server.remove_prefix(5);
        }
        if (!server.starts_with('/') || server.find(' ') != std::string::npos) {
            return std::string();
        }
        path = server;
    } else if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime != nullptr) {
        path = std::string(runtime) + "/native";
    } else if (const char* user_runtime = std::getenv("XDG_RUNTIME_DIR"); user_runtime != nullptr) {
        path = std::string(user_runtime) + "/pulse/native";
    } else {
        return std::nullopt;
    }
    return is_socket(path) ? std::optional(path) : std::nullopt;
}

GstOwned<GstElement> open_pulse(const std::string& media_name) {
    if (auto sink = try_sink("pulsesink", media_name)) {
        return sink;
    }
    const std::optional<std::string> socket = pulse_socket();
    if (!socket) {
        return nullptr;
    }
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + kRefusedRetryLimit;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline &&
            !(now < start + kBusyRetryLimit && !socket->empty() && socket_queue_full(*socket))) {
            return nullptr;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(kRetryPauseMs + g_random_int_range(0, kRetryPauseMs)));
        if (auto sink = try_sink("pulsesink", media_name)) {
            return sink;
        }
    }
}

} // namespace

GstOwned<GstElement> open_audio_output(const std::string& path) {
    // The file's name as a person reads it, whatever its bytes' encoding.
    core::GCharOwned shown(g_filename_display_basename(path.c_str()));
    if (auto sink = open_pulse(shown.get())) {
        return sink;
    }
    return try_sink("alsasink", shown.get());
}

} // namespace winmm
