// program.h: the running program as the layer names it to the system: its binary and its name.
#pragma once

#include <string>

namespace core {

// The running binary's path, from the kernel (/proc/self/exe) rather than argv[0] or the current
// directory, which the starter chooses. Empty when the kernel can't tell.
std::string program_path();

// The path of a file in the running binary's directory (the layer's modules lie there); empty
// when the kernel can't tell where the binary is.
std::string beside_program(const std::string& name);

// The program's name towards the desktop (the tray's Id and window class, GTK's program name): the
// binary's file name, "nalvo_120" for the player.
std::string program_name();

} // namespace core
