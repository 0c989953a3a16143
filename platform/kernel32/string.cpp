// string.cpp: the ANSI string routines of kernel32.
#include <windows.h>

#include "core/core_private.h"

// lstrcpynA
// Copies at most iMaxLength - 1 bytes and always terminates; a size of 0 leaves the buffer as it
// is, and a negative size (taken as "no room") writes only the NUL. Bytes, not characters: a
// double-byte character at the limit is cut, as on the platform.
extern "C" LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
    core::TraceCall trace("kernel32", "lstrcpynA");
    trace.ptr(lpString1).str(lpString2).num(iMaxLength);
    if (lpString1 == nullptr || lpString2 == nullptr) {
        return trace.ret_hex(LPSTR{nullptr});
    }
    if (iMaxLength != 0) {
        int n = 0;
        while (n + 1 < iMaxLength && lpString2[n] != '\0') {
            lpString1[n] = lpString2[n];
            ++n;
        }
        lpString1[n] = '\0';
    }
    return trace.ret_hex(lpString1);
}
