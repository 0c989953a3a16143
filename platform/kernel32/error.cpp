// error.cpp: the thread's last-error code.
#include "kernel32/error.h"

#include "core/core_private.h"

namespace {

// One thread, so one code.
DWORD& last_error() {
    static DWORD code = ERROR_SUCCESS;
    return code;
}

} // namespace

void kernel32::set_last_error(DWORD code) {
    last_error() = code;
}

// GetLastError
extern "C" DWORD WINAPI GetLastError(void) {
    return core::TraceCall("kernel32", "GetLastError").ret_num(last_error());
}

// SetLastError
extern "C" void WINAPI SetLastError(DWORD dwErrCode) {
    last_error() = dwErrCode;
    core::TraceCall("kernel32", "SetLastError").num(dwErrCode).ret_void();
}
