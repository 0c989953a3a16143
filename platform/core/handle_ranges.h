// handle_ranges.h: where each library of the layer hands out its handles, in one table so that no
// two ranges meet. Every handle fits in 32 bits, as on the 32-bit platform, so it survives a trip
// through LONG (GetWindowLongA(GWL_HINSTANCE)); all stay above the integer resource range.
#pragma once

#include <cstdint>

namespace core {

struct HandleRange {
    std::uintptr_t first; // the first handle given out
    std::uintptr_t last;  // the last the range holds
    std::uintptr_t step;  // between two handles
};

// user32: windows, menus, icons and cursors, from one counter so no two objects share a value.
inline constexpr HandleRange kUserObjectHandles{0x00010004, 0x0006FFFC, 4};
// kernel32: FindFirstFileA's search handles, the lowest one not open.
inline constexpr HandleRange kFileSearchHandles{0x00070000, 0x0007FFFC, 4};
// gdi32: GetStockObject's objects, one per index.
inline constexpr HandleRange kStockObjectHandles{0x00080004, 0x0008FFFC, 4};
// kernel32: the program's module instance, the 32-bit platform's default image base.
inline constexpr std::uintptr_t kModuleInstanceHandle = 0x00400000;

static_assert(0xFFFF < kUserObjectHandles.first &&
              kUserObjectHandles.last < kFileSearchHandles.first &&
              kFileSearchHandles.last < kStockObjectHandles.first &&
              kStockObjectHandles.last < kModuleInstanceHandle);

} // namespace core
