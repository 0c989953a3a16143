// kernel32_private.h: what the process entry and the tests tell kernel32 about the process, and
// what the layer's other libraries ask of it; the one header of kernel32 that other libraries and
// tests include.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kernel32 {

// The process's arguments, from main(). GetCommandLineA is built from them; set again, the line is
// built anew. Without them the line comes from /proc/self/cmdline.
void set_args(int argc, char** argv);

// Replaces the command line with a code page 932 text of the caller's making (tests: a line that
// argv could not give, such as one holding a raw double quote).
void set_command_line(std::string_view cp932_line);

// The program's module instance: a fixed handle that fits in 32 bits.
HINSTANCE module_instance();

// Fills the record for the file-system path (times, size, attributes, name) as FindFirstFileA
// does; 0 or the error code (find.cpp).
DWORD describe_entry(const std::string& path, WIN32_FIND_DATAA* data);

// The layer's per-user folders (folders.cpp).

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string data_home();

// The layer's own folder in it, "<data home>/nalvo-platform". Not made here.
std::string layer_home();

// Makes the folder and the folders above it (mode 0700 for new ones); true when it is there.
bool make_folders(const std::string& path);

} // namespace kernel32
