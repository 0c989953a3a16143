// x_display_guard.cpp: the X server going away while GDK opens the toolkit's display (a logout
// as a copy starts) ends the process with status 0, as the session's end does, not with GDK's
// status 1. GDK installs its own Xlib I/O error handler, which exits, and asks the server about
// its input devices before the GTK module returns; while it opens, the program's definition below
// keeps the layer's handler in place. Outside that moment the call goes straight to Xlib's.
#include "x_connection.h"

#include <X11/Xlib.h>

#include <dlfcn.h>

namespace {

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" __attribute__((visibility("default"))) XIOErrorHandler
XSetIOErrorHandler(XIOErrorHandler handler) {
    static const auto real = next<XIOErrorHandler (*)(XIOErrorHandler)>("XSetIOErrorHandler");
    if (user32::x_toolkit_is_opening() && !user32::x_is_layer_io_handler(handler)) {
        return user32::x_hold_io_handler(handler);
    }
    return real != nullptr ? real(handler) : nullptr;
}
