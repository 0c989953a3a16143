// gst_output.cpp: picks the audio output. autoaudiosink is not used: where no output works it
// falls back to a fake sink, and the file would "play" in silence.
#include "gst_output.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace winmm {
namespace {

// A sound server that is there refuses connections while its queue of them is full (many
// players starting at once); it is asked again for a while before the next output is tried.
constexpr auto kRefusedRetryLimit = std::chrono::seconds(2);
constexpr int kRetryPauseMs = 40; // and as much again at random, so that the retries spread

// Opening a sink (NULL to READY) connects it to its server or device, and fails at once when
// there is none.
GstOwned<GstElement> try_sink(const char* factory) {
    GstElement* made = gst_element_factory_make(factory, nullptr);
    if (made == nullptr) {
        return nullptr;
    }
    GstOwned<GstElement> sink(GST_ELEMENT(gst_object_ref_sink(made)));
    if (gst_element_set_state(sink.get(), GST_STATE_READY) != GST_STATE_CHANGE_SUCCESS) {
        gst_element_set_state(sink.get(), GST_STATE_NULL);
        return nullptr;
    }
    return sink;
}

bool is_socket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether a PulseAudio server (or one that speaks its protocol) is there to connect to: the
// socket that PULSE_SERVER names, or the user's own. A server named otherwise (over the network,
// a list) is taken to be there.
bool pulse_server_present() {
    if (const char* named = std::getenv("PULSE_SERVER"); named != nullptr && named[0] != '\0') {
        std::string_view server(named);
        if (server.starts_with("unix:")) {
            server.remove_prefix(5);
        }
        const bool one_path = server.starts_with('/') && server.find(' ') == std::string::npos;
        return !one_path || is_socket(std::string(server));
    }
    if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime != nullptr) {
        return is_socket(std::string(runtime) + "/native");
    }
    const char* user_runtime = std::getenv("XDG_RUNTIME_DIR");
    return user_runtime != nullptr && is_socket(std::string(user_runtime) + "/pulse/native");
}

GstOwned<GstElement> open_pulse() {
    if (auto sink = try_sink("pulsesink")) {
        return sink;
    }
    if (!pulse_server_present()) {
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + kRefusedRetryLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(kRetryPauseMs + g_random_int_range(0, kRetryPauseMs)));
        if (auto sink = try_sink("pulsesink")) {
            return sink;
        }
    }
    return nullptr;
}

} // namespace

GstOwned<GstElement> open_audio_output() {
    if (auto sink = open_pulse()) {
        return sink;
    }
    return try_sink("alsasink");
}

} // namespace winmm
