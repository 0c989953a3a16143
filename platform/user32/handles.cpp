// handles.cpp: one counter for windows, menus and icons, so no two objects share a value.
#include "handles.h"

#include "core/core_private.h"

namespace user32 {

// Note: the range holds about 98000 handles, and a handle is never given twice.
std::uintptr_t new_handle_value() {
    static std::uintptr_t next = core::kUserObjectHandles.first;
    const std::uintptr_t value = next;
    next += core::kUserObjectHandles.step;
    return value;
}

} // namespace user32
