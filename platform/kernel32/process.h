// process.h: what the process entry tells kernel32 about the process, and what other libraries of
// the layer ask of it.
#pragma once

#include <windows.h>

namespace kernel32 {

// The process's arguments, from main(). GetCommandLineA is built from them; set again, the line is
// built anew. Without them the line comes from /proc/self/cmdline.
void set_args(int argc, char** argv);

// The program's module instance: a fixed handle that fits in 32 bits.
HINSTANCE module_instance();

} // namespace kernel32
