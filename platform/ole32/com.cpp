// com.cpp: CoInitialize, CoUninitialize and CoCreateInstance. One apartment per thread, counted;
// objects are made in process, of the classes the other libraries entered in the table.
#include <objbase.h>

#include "ole32/classes.h"

#include "core/core_private.h"

namespace ole32 {
namespace {

// How often this thread's apartment was entered and not yet left.
thread_local int apartment_entries = 0;

} // namespace
} // namespace ole32

// CoInitialize: S_OK when it enters the thread's apartment, S_FALSE when it was entered already.
extern "C" HRESULT WINAPI CoInitialize(LPVOID pvReserved) {
    core::TraceCall trace("ole32", "CoInitialize");
    trace.ptr(pvReserved);
    if (pvReserved != nullptr) {
        return trace.ret_hex(E_INVALIDARG);
    }
    return trace.ret_hex(ole32::apartment_entries++ == 0 ? S_OK : S_FALSE);
}

// CoUninitialize: leaves the apartment once; more calls than entries do nothing.
extern "C" void WINAPI CoUninitialize(void) {
    if (ole32::apartment_entries > 0) {
        ole32::apartment_entries--;
    }
    core::TraceCall("ole32", "CoUninitialize").ret_void();
}

// CoCreateInstance: in-process objects of the table's classes, without aggregation.
extern "C" HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                           REFIID riid, LPVOID* ppv) {
    core::TraceCall trace("ole32", "CoCreateInstance");
    if (core::trace_active()) {
        trace.raw(core::guid_text(rclsid)).ptr(pUnkOuter).hex(dwClsContext);
        trace.raw(core::guid_text(riid)).ptr(ppv);
    }
    if (ppv == nullptr) {
        return trace.ret_hex(E_POINTER);
    }
    *ppv = nullptr;
    if (ole32::apartment_entries == 0) {
        return trace.ret_hex(CO_E_NOTINITIALIZED);
    }
    const ole32::MakeObject make = ole32::find_class(rclsid);
    if (make == nullptr || (dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
        return trace.ret_hex(REGDB_E_CLASSNOTREG);
    }
    if (pUnkOuter != nullptr) {
        return trace.ret_hex(CLASS_E_NOAGGREGATION);
    }
    return trace.ret_hex(make(riid, ppv));
}
