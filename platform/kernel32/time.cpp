// time.cpp: waiting and the millisecond counter.
#include <windows.h>

#include "core/core_private.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

// Sleep
extern "C" void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == INFINITE) {
        for (;;) {
            pause();
        }
    }
    timespec left{static_cast<time_t>(dwMilliseconds / 1000),
                  static_cast<long>(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    core::TraceCall("kernel32", "Sleep").num(dwMilliseconds).ret_void();
}

// GetTickCount
// Milliseconds since boot, wrapping after 49.7 days as the platform's counter does.
extern "C" DWORD WINAPI GetTickCount(void) {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                    static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
    return core::TraceCall("kernel32", "GetTickCount").ret_num(static_cast<DWORD>(ms));
}
