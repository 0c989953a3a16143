// kernel32_private.h: what the process entry and the tests tell kernel32 about the process; the one
// header of kernel32 that other libraries and tests include.
#pragma once

#include <string_view>

namespace kernel32 {

// The process's arguments, from main(). GetCommandLineA is built from them; set again, the line is
// built anew. Without them the line comes from /proc/self/cmdline.
void set_args(int argc, char** argv);

// Replaces the command line with a code page 932 text of the caller's making (tests: a line that
// argv could not give, such as one holding a raw double quote).
void set_command_line(std::string_view cp932_line);

} // namespace kernel32
