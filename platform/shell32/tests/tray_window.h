// tray_window.h: what the shell32 tests share: the class of the windows that record the callback
// messages the tray sends them, and the icon's record filled as the program fills it.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "recording_window.h"
#include "resource.h"

namespace shell32_test {

// The test windows' class: recording windows (tests/support) that record the callback messages
// First <= message < Last, with the program's icon as their class icon.
template <UINT First, UINT Last> void RegisterTestClass(const char* name) {
    test_support::RegisterRecordingClass(name, test_support::RecordingProc<First, Last>, IDI_APP);
}

// The icon's record as the program fills it, its tip still empty.
inline NOTIFYICONDATAA ProgramRecord(HWND hwnd, UINT id,
                                     UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP) {
    NOTIFYICONDATAA nid = {};
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
    nid.hWnd = hwnd;
    nid.uID = id;
    nid.uFlags = flags;
    nid.uCallbackMessage = WM_TRAYNOTIFY;
    nid.hIcon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_TRAY));
    return nid;
}

} // namespace shell32_test
