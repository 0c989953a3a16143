// gtk_loader.h: the GTK module, loaded the first time a menu or a box must show, so a process that
// only plays never maps GTK.
#pragma once

#include "gtk/gtk_private.h"

namespace user32 {

// The module's table with its display open; null without a display or when the module can't be
// loaded. Either outcome is remembered for the life of the process.
const NalvoGtkModule* gtk_module();

// The X server has gone: from now on the module's table is one that does nothing, so no call
// reaches GTK, which would go on using its dead connection (and crash in it).
void gtk_module_lost();

} // namespace user32
