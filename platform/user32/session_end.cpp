// session_end.cpp: the session's end (a signal, the display going away), from any thread. The
// program's windows get WM_CLOSE and run the ending procedure; should that not be over within a
// second (the thread waits on a device that does not answer, or an open that takes long), the
// process ends anyway, with status 0 as a finished ending would give.
#include "message.h"

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace user32 {
namespace {

// A little under a second from the request to the process's end, whatever comes between.
constexpr auto kEndingLimit = std::chrono::milliseconds(900);

gboolean close_windows(gpointer) {
    post_close_to_top_level_windows();
    return G_SOURCE_REMOVE;
}

void arm_deadline() {
    try {
        std::thread([] {
            std::this_thread::sleep_for(kEndingLimit);
            _exit(0);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the ending procedure alone ends the process.
    }
}

} // namespace

void end_session() {
    static std::once_flag armed;
    std::call_once(armed, arm_deadline);
    // The thread that runs the default context posts the messages, when it next gets to it:
    // always through a source, never g_main_context_invoke, which runs the call on this thread
    // whenever that thread is outside the loop (in a window procedure, say), beside it.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, close_windows, nullptr, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source); // the main context holds it
}

} // namespace user32
