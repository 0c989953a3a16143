// x_connection.h: inside user32, what the GTK module's loader tells the X connection.
#pragma once

#include "user32_private.h"

namespace user32 {

// The toolkit's own connection, once the GTK module has opened it. Opening it put the toolkit's
// Xlib handlers in place of ours; ours go back in, and that connection going away is the
// session's end too.
void x_adopt_toolkit_display(_XDisplay* display);

// Whether GDK's XInput 2 pointer queries reach libXi through the layer's guard
// (x_pointer_guard.cpp), which keeps a failed query from leaving GDK an unset mask to free.
bool x_pointer_guard_ready();

} // namespace user32
