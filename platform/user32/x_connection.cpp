// x_connection.cpp: the layer's X connection, the GLib source that reads its events, and the
// process's Xlib error handlers.
#include "x_connection.h"

#include "gtk_loader.h"
#include "message.h"

#include <X11/Xlib.h>

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <utility>

namespace user32 {
namespace {

struct Source {
    GSource base;
    GPollFD poll;
};

struct State {
    Display* display = nullptr; // ours; kept after the server has gone, but no longer handed out
    bool lost = false;
    Display* toolkit = nullptr; // the GTK module's, once it has opened it
    std::map<Window, XEventHandler> watched;
    XErrorHandler previous_error = nullptr;
    XIOErrorHandler previous_io_error = nullptr;
    bool opening = false; // a connection is being opened: ours, or GDK's for the toolkit
};

State& state() {
    static State s;
    return s;
}

// Errors on our requests are expected (a tray that goes away between two requests, a window asked
// about that is gone) and ignored; errors on any other connection are its owner's business.
int on_error(Display* display, XErrorEvent* error) {
    if (display == state().display || state().previous_error == nullptr) {
        return 0;
    }
    return state().previous_error(display, error);
}

// The server has gone: for our connection and the toolkit's that is the session's end, once.
// Both are to the same server, so the layer calls GTK no more. Returning lets Xlib go on to the
// connection's exit handler, which for these two does not exit.
int on_io_error(Display* display) {
    if (state().opening) {
        // Inside the connection's set-up (Xlib's, or GDK's): it would go on with the dead
        // connection, and Xlib end the process with status 1 once this returns. Nothing is shown
        // on it yet; the session is over, and the process ends as its deadline would end it.
        _exit(0);
    }
    if (display != state().display && display != state().toolkit) {
        return state().previous_io_error ? state().previous_io_error(display) : 0;
    }
    gtk_module_lost();
    if (display == state().display) {
        state().lost = true;
    }
    static bool ended = false;
    if (!ended) {
        ended = true;
        end_session();
    }
    return 0;
}

void go_on(Display*, void*) {}

// Ours go in front of whatever is there; what they replace gets what is not ours.
void install_handlers() {
    if (XErrorHandler previous = XSetErrorHandler(on_error); previous != on_error) {
        state().previous_error = previous;
    }
    if (XIOErrorHandler previous = XSetIOErrorHandler(on_io_error); previous != on_io_error) {
        state().previous_io_error = previous;
    }
}

void dispatch_events(Display* display) {
    while (!state().lost && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        auto it = state().watched.find(event.xany.window);
        if (it != state().watched.end()) {
            XEventHandler handler = it->second; // it may forget itself
            handler(event);
        }
    }
}

// Events Xlib has read already (while answering a request) wait in its queue, not the socket.
gboolean prepare(GSource*, gint* timeout) {
    *timeout = -1;
    return state().lost || XEventsQueued(state().display, QueuedAlready) > 0;
}

gboolean check(GSource* source) {
    const auto* s = reinterpret_cast<Source*>(source);
    if (!state().lost && s->poll.revents != 0) {
        XPending(state().display); // reads the socket; a server gone shows here
    }
    return state().lost || XEventsQueued(state().display, QueuedAlready) > 0;
}

// A lost connection is dispatched once more, to take its socket off the poll.
gboolean dispatch(GSource*, GSourceFunc, gpointer) {
    dispatch_events(state().display);
    return state().lost ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void attach_source(Display* display) {
    static GSourceFuncs funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};
    auto* source = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
    source->poll.fd = ConnectionNumber(display);
    source->poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
    g_source_add_poll(&source->base, &source->poll);
    g_source_set_name(&source->base, "user32 X events");
    // Ahead of GDK's source on the same server: when the server goes, ours finds it first, and
    // the layer stops calling GTK before GDK has run on its dead connection.
    g_source_set_priority(&source->base, G_PRIORITY_HIGH);
    g_source_attach(&source->base, nullptr);
    g_source_unref(&source->base); // the main context holds it
}

// Note: never closed. It lives as long as the process, and the process's end closes it; closing
// it sooner would pull it from under an icon that static destruction takes down later.
Display* open_display() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    install_handlers();
    state().opening = true;
    Display* display = XOpenDisplay(name);
    state().opening = false;
    if (display == nullptr) {
        return nullptr;
    }
    state().display = display;
    XSetIOErrorExitHandler(display, go_on, nullptr);
    attach_source(display);
    return display;
}

} // namespace

_XDisplay* x_display() {
    static Display* const display = open_display(); // tried once; no display is remembered
    return state().lost ? nullptr : display;
}

void x_watch(unsigned long window, XEventHandler handler) {
    state().watched[window] = std::move(handler);
}

void x_forget(unsigned long window) {
    state().watched.erase(window);
}

void x_toolkit_opening(bool opening) {
    if (opening) {
        install_handlers();
    }
    state().opening = opening;
}

bool x_toolkit_is_opening() {
    return state().opening;
}

bool x_is_layer_io_handler(XIOHandler handler) {
    return handler == on_io_error;
}

XIOHandler x_hold_io_handler(XIOHandler requested) {
    return std::exchange(state().previous_io_error, requested);
}

void x_adopt_toolkit_display(_XDisplay* display) {
    if (display == nullptr) {
        return;
    }
    state().toolkit = display;
    x_pointer_guard_ready(); // resolves libXi's query, now that GDK has loaded it
    install_handlers();
    XSetIOErrorExitHandler(display, go_on, nullptr);
}

} // namespace user32
