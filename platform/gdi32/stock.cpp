// stock.cpp: GetStockObject. Nothing is painted, so a stock object is a handle and nothing more.
#include <windows.h>

#include "core/core_private.h"

namespace {
constexpr int kStockCount = 20;
} // namespace

// GetStockObject
extern "C" HGDIOBJ WINAPI GetStockObject(int i) {
    HGDIOBJ object = nullptr;
    if (i >= 0 && i < kStockCount) {
        const core::HandleRange& range = core::kStockObjectHandles;
        object =
            reinterpret_cast<HGDIOBJ>(range.first + static_cast<std::uintptr_t>(i) * range.step);
    }
    return core::TraceCall("gdi32", "GetStockObject").num(i).ret_hex(object);
}
