// mci_test_window.h: the winmm tests' windows for MM_MCINOTIFY, recording windows of tests/support,
// and the notifications as a sequence table has them. Windows API only.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "recording_window.h"

#include <utility>
#include <vector>

namespace winmm_test {

// A hidden window that records the MM_MCINOTIFY it gets.
inline HWND MakeWindow(const char* title) {
    test_support::RegisterRecordingClass(
        "winmm_test", test_support::RecordingProc<MM_MCINOTIFY, MM_MCINOTIFY + 1>);
    return test_support::MakeRecordingWindow("winmm_test", title);
}

// A notification posted to the window: its flags (MCI_NOTIFY_...) and its device.
inline test_support::Message Notified(HWND window, WPARAM flags, LPARAM device) {
    using namespace test_support;
    return {MM_MCINOTIFY, posted | wparam | lparam | hwnd, flags, device, window};
}

// The notifications the windows got since the last call, the waiting ones dispatched first.
inline std::vector<test_support::Message> TakeNotifications() {
    test_support::DispatchWaiting();
    std::vector<test_support::Message> got = std::move(test_support::Recorded());
    test_support::Recorded().clear();
    return got;
}

} // namespace winmm_test
