// input.cpp: where the user's input is: the pointer's position and the foreground window.
#include "desktop.h"
#include "window.h"

#include "core/core_private.h"

// GetCursorPos: the point a tray host has just given with its click, else the X pointer.
extern "C" BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
    BOOL ok = FALSE;
    if (lpPoint != nullptr) {
        POINT point{};
        if (user32::take_pointer_hint(&point)) {
            // The host's point is on the display; the platform's count from the primary screen.
            const POINT origin = user32::desktop().screen_origin();
            point.x -= origin.x;
            point.y -= origin.y;
            ok = TRUE;
        } else {
            ok = user32::desktop().cursor_pos(&point);
        }
        if (ok) {
            *lpPoint = point;
        }
    }
    return core::TraceCall("user32", "GetCursorPos").ptr(lpPoint).ret_num(ok);
}

// SetForegroundWindow
extern "C" BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    BOOL ok = FALSE;
    if (user32::window_from_handle(hWnd) != nullptr) {
        user32::desktop().set_foreground(hWnd);
        ok = TRUE;
    }
    return core::TraceCall("user32", "SetForegroundWindow").ptr(hWnd).ret_num(ok);
}
