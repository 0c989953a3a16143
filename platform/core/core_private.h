// core_private.h: what the layer's libraries and their tests take from core, the one header of it
// they include: the trace channel, the code page conversions, the binary record readers, whole-file
// writes, the owners of what GLib hands out, the table of handle ranges, the running program's
// path and name, the loading of the layer's modules, how the desktop knows the program, and COM's
// identifiers compared and shown.
#pragma once

#include "bytes.h"
#include "files.h"
#include "guid.h"
#include "glib_owned.h"
#include "handle_ranges.h"
#include "identity.h"
#include "modules.h"
#include "program.h"
#include "text.h"
#include "trace.h"
