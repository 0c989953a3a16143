// tray_window.h: what the shell32 tests share: a window that records the callback messages the
// tray sends it, and the icon's record filled as the program fills it.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "resource.h"

#include <vector>

namespace shell32_test {

// A message the test window took.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

// What the test windows took, oldest first; each test clears it in its set-up.
inline std::vector<Seen> g_seen;

// Records the messages from First up to (not including) Last; the rest go to DefWindowProcA.
template <UINT First, UINT Last>
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= First && msg < Last) {
        g_seen.push_back({msg, wParam, lParam});
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The test windows' class, with the program's icon as its class icon.
inline void RegisterTestClass(const char* name, WNDPROC proc) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(IDI_APP));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// A small window of that class to own icons.
inline HWND MakeTestWindow(const char* name) {
    return CreateWindowExA(0, name, "t", 0, 0, 0, 1, 1, NULL, NULL, GetModuleHandleA(NULL), NULL);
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
