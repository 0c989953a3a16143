// resources.h: the program's resources, a .res file that windres made from res/nalvo.rc and that
// is embedded in the binary.
#pragma once

#include <windows.h>

#include "user32_private.h"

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

// LoadIconA without its trace line: the layer's own loads (a dialog's icon control).
HICON load_icon(HINSTANCE module, LPCSTR name);

} // namespace user32
