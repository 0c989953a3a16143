// x_connection.h: inside user32, what the GTK module's loader tells the X connection.
#pragma once

#include "user32_private.h"

namespace user32 {

// The toolkit's own connection, once the GTK module has opened it. Opening it put the toolkit's
// Xlib handlers in place of ours; ours go back in, and that connection going away is the
// session's end too.
void x_adopt_toolkit_display(_XDisplay* display);

// While the GTK module opens its display. GDK puts in its Xlib handler, which ends the process
// with status 1 when the server goes away, and talks to the server before the module returns:
// meanwhile the guard (x_display_guard.cpp) keeps the layer's handler in place, and the server's
// end, with GDK halfway through its set-up, ends the process with status 0 at once.
void x_toolkit_opening(bool opening);
bool x_toolkit_is_opening();

// For the guard: whether an Xlib I/O error handler is the layer's own, and a handler someone
// else asked for while the toolkit opens, kept for connections not the layer's; returns the one
// it replaces there.
using XIOHandler = int (*)(_XDisplay*);
bool x_is_layer_io_handler(XIOHandler handler);
XIOHandler x_hold_io_handler(XIOHandler requested);

// Whether GDK's XInput 2 pointer queries reach libXi through the layer's guard
// (x_pointer_guard.cpp), which keeps a failed query from leaving GDK an unset mask to free.
bool x_pointer_guard_ready();

} // namespace user32
