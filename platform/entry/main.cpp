// main.cpp: the process entry on Linux. Hands argv to kernel32, starts GStreamer early, turns the
// session's end (a signal, the X server gone) into WM_CLOSE as the platform does, and runs the
// program's WinMain.
#include <windows.h>

#include "kernel32/kernel32_private.h"
#include "user32/user32_private.h"
#include "winmm/winmm_private.h"

#include <pthread.h>

#include <csignal>
#include <system_error>
#include <thread>

namespace {

// SIGTERM, SIGINT and SIGHUP end the session. They are waited for on a thread of their own, so
// that they are noticed whatever the program's thread is waiting for; every other thread starts
// after this and inherits the block, so none of them takes the signal instead.
void watch_for_session_end() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, sig);
    }
    if (pthread_sigmask(SIG_BLOCK, &ending, nullptr) != 0) {
        return;
    }
    try {
        std::thread([ending] {
            for (;;) {
                int sig = 0;
                if (sigwait(&ending, &sig) == 0) {
                    user32::end_session();
                }
            }
        }).detach();
    } catch (const std::system_error&) {
        // No watcher: the signals end the process at once, as they would by default.
        pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    }
}

// WinMain's argument, by the rule of the platform's C runtime: the program's name ends at the first
// blank or tab outside double quotes, which may open and close anywhere in it. It is passed only
// because WinMain takes it: nobody reads it, as the program works out its own tail from
// GetCommandLineA by its own rule (src/app/commandline.cpp).
LPSTR command_tail(LPSTR line) {
    bool quoted = false;
    while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
        if (*line == '"') {
            quoted = !quoted;
        }
        line++;
    }
    while (*line == ' ' || *line == '\t') {
        line++;
    }
    return line;
}

} // namespace

int main(int argc, char** argv) {
    watch_for_session_end();
    kernel32::set_args(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    // After the signals are blocked, which its thread inherits.
    winmm::start_gstreamer_early();
    // The X server going away ends the session too: the layer's connection, opened now, sees it
    // even while nothing else asks the server anything.
    user32::x_display();
    return WinMain(GetModuleHandleA(nullptr), nullptr, command_tail(GetCommandLineA()),
                   SW_SHOWDEFAULT);
}
