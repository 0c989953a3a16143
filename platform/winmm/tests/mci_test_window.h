// mci_test_window.h: windows to receive MM_MCINOTIFY in the winmm tests, and the notifications
// they got, taken from the thread's queue in order. Windows API only.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <vector>

namespace winmm_test {

struct Notification {
    HWND window;
    WPARAM flags;
    LPARAM device;
    bool operator==(const Notification&) const = default;
};

inline LRESULT CALLBACK QuietProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A hidden window of its own class.
inline HWND MakeWindow(const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = QuietProc;
    wc.lpszClassName = "winmm_test";
    RegisterClassA(&wc); // fails harmlessly once the class exists
    return CreateWindowExA(0, "winmm_test", title, WS_CAPTION, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
}

// Every MM_MCINOTIFY waiting in the queue, oldest first.
inline std::vector<Notification> TakeNotifications() {
    std::vector<Notification> got;
    MSG msg;
    while (PeekMessageA(&msg, NULL, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE)) {
        got.push_back({msg.hwnd, msg.wParam, msg.lParam});
    }
    return got;
}

} // namespace winmm_test
