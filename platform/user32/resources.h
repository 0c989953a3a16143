// resources.h: the program's resources, a .res file that windres made from res/nalvo.rc and that
// is embedded in the binary.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace user32 {

struct ResourceBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The resource of the type and name (integer identifiers or names) in the module; empty when
// there is none. Every language matches: our resources are language neutral.
ResourceBytes find_resource(HINSTANCE module, LPCSTR type, LPCSTR name);

// The numbers of the module's resources of a type, in the order of the platform's resource
// directory (ascending); named ones are left out, the program names its resources by number.
std::vector<std::uint16_t> resource_numbers(HINSTANCE module, LPCSTR type);

// LoadIconA without its trace line: the layer's own loads (a dialog's icon control).
HICON load_icon(HINSTANCE module, LPCSTR name);

// Replaces the embedded resources with another .res image (tests); null puts them back.
void set_resource_file(const unsigned char* data, std::size_t size);

} // namespace user32
