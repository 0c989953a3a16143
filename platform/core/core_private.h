// core_private.h: what the layer's libraries and their tests take from core, the one header of it
// they include: the trace channel, the code page conversions and the binary record readers.
#pragma once

#include "bytes.h"
#include "text.h"
#include "trace.h"
