// error.h: the last-error code as the layer's own calls set it, without a trace line of its own.
#pragma once

#include <windows.h>

namespace kernel32 {

void set_last_error(DWORD code);

} // namespace kernel32
