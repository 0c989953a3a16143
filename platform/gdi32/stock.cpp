// stock.cpp: GetStockObject. Nothing is painted, so a stock object is a handle and nothing more.
#include <windows.h>

#include "core/core_private.h"

namespace {
// Stock objects live in a small range of their own, clear of the window and menu handles.
constexpr std::uintptr_t kStockBase = 0x00080000;
constexpr int kStockCount = 20;
} // namespace

// GetStockObject
extern "C" HGDIOBJ WINAPI GetStockObject(int i) {
    HGDIOBJ object = nullptr;
    if (i >= 0 && i < kStockCount) {
        object = reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<std::uintptr_t>(i) * 4 + 4);
    }
    return core::TraceCall("gdi32", "GetStockObject").num(i).ret_hex(object);
}
