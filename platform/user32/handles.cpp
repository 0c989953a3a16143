// handles.cpp: one counter for windows, menus and icons, so no two objects share a value.
#include "handles.h"

namespace user32 {

std::uintptr_t new_handle_value() {
    // Well above the null handle and the integer resource range, and far below 2^32.
    static std::uintptr_t next = 0x00010000;
    next += 4;
    return next;
}

} // namespace user32
