// main.cpp: the process entry on Linux. Hands argv to kernel32, turns the session's end (a
// signal, the X server gone) into WM_CLOSE as the platform does, and runs the program's WinMain.
#include <windows.h>

#include "kernel32/kernel32_private.h"
#include "user32/user32_private.h"

#include <glib-unix.h>

#include <csignal>

namespace {

gboolean on_session_end(gpointer) {
    user32::end_session();
    return G_SOURCE_CONTINUE;
}

// Skips the program's name the way the platform's start-up code does, for WinMain's argument.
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
    kernel32::set_args(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(sig, on_session_end, nullptr);
    }
    // The X server going away ends the session too: the layer's connection, opened now, sees it
    // even while nothing else asks the server anything.
    user32::x_display();
    return WinMain(GetModuleHandleA(nullptr), nullptr, command_tail(GetCommandLineA()),
                   SW_SHOWDEFAULT);
}
