// core_private.h: what the layer's libraries and their tests take from core, the one header of it
// they include: the trace channel, the code page conversions, the binary record readers and
// whole-file writes.
#pragma once

#include "bytes.h"
#include "files.h"
#include "text.h"
#include "trace.h"
