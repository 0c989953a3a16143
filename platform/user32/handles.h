// handles.h: handle values for the layer's user objects. Every handle fits in 32 bits, as on the
// 32-bit platform, so it survives a trip through LONG.
#pragma once

#include <cstdint>

namespace user32 {

std::uintptr_t new_handle_value();

template <class H> H new_handle() {
    return reinterpret_cast<H>(new_handle_value());
}

} // namespace user32
