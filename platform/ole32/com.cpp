// com.cpp: CoInitialize, CoUninitialize and CoCreateInstance. One apartment per thread, counted;
// the only class is the shell link object, made in process.
#include <shlobj.h>

#include "ole32/com.h"

#include "core/core_private.h"

#include <cstdio>
#include <cstring>

namespace ole32 {
namespace {

// How often this thread's apartment was entered and not yet left.
thread_local int apartment_entries = 0;

} // namespace

bool same_guid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::string guid_text(const GUID& id) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                  id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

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

// CoCreateInstance: in-process objects of the shell link class, without aggregation.
extern "C" HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                           REFIID riid, LPVOID* ppv) {
    core::TraceCall trace("ole32", "CoCreateInstance");
    if (core::trace_active()) {
        trace.raw(ole32::guid_text(rclsid)).ptr(pUnkOuter).hex(dwClsContext);
        trace.raw(ole32::guid_text(riid)).ptr(ppv);
    }
    if (ppv == nullptr) {
        return trace.ret_hex(E_POINTER);
    }
    *ppv = nullptr;
    if (ole32::apartment_entries == 0) {
        return trace.ret_hex(CO_E_NOTINITIALIZED);
    }
    if (!ole32::same_guid(rclsid, CLSID_ShellLink) || (dwClsContext & CLSCTX_INPROC_SERVER) == 0) {
        return trace.ret_hex(REGDB_E_CLASSNOTREG);
    }
    if (pUnkOuter != nullptr) {
        return trace.ret_hex(CLASS_E_NOAGGREGATION);
    }
    return trace.ret_hex(ole32::create_shell_link(riid, ppv));
}
