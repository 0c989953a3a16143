// handles.h: handle values for the layer's user objects, from their range in core's table.
#pragma once

#include <cstdint>

namespace user32 {

std::uintptr_t new_handle_value();

template <class H> H new_handle() {
    return reinterpret_cast<H>(new_handle_value());
}

} // namespace user32
