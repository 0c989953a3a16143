// recording_window.h: windows that record the messages they get, and one check of the sequence
// against a table of {message, sent|posted, wParam, lParam}. Windows API and GoogleTest alone, so
// the layer's *_api_test files that use it also build with MinGW and run under Wine.
//
//     test_support::RegisterRecordingClass("tray_test",
//                                          test_support::RecordingProc<WM_APP, WM_APP + 1>);
//     HWND w = test_support::MakeRecordingWindow("tray_test");
//     test_support::Recorded().clear();
//     ... PostMessageA(w, WM_APP, 1, 2) ...
//     test_support::DispatchWaiting();
//     EXPECT_TRUE(test_support::SequenceIs({{WM_APP, posted | wparam | lparam, 1, 2}}));
//
// A message is posted when DispatchWaiting took it from the thread's queue and handed it on, and
// sent when the window procedure was called with it otherwise (SendMessageA, CreateWindowExA,
// DefWindowProcA). A table's wParam, lParam and window count only where its flags say so.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {

// How a message reached the window, and which of its parameters a table compares.
enum MessageFlags : unsigned { sent = 1, posted = 2, wparam = 4, lparam = 8, hwnd = 16 };

struct Message {
    UINT message;
    unsigned flags; // sent or posted; in a table also wparam and lparam where they are compared
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    HWND window = NULL; // the window it reached; a table compares it with hwnd
};

// What the recording windows got, oldest first. A test clears it when it starts.
inline std::vector<Message>& Recorded() {
    static std::vector<Message> messages;
    return messages;
}

namespace detail {
// The message DispatchWaiting is handing on, until its window procedure has taken it.
inline MSG*& Dispatching() {
    static MSG* msg = NULL;
    return msg;
}
} // namespace detail

// Records a message a window procedure was called with; for procedures of the tests' own.
inline void Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG*& dispatching = detail::Dispatching();
    unsigned how = sent;
    if (dispatching != NULL && dispatching->hwnd == window && dispatching->message == message &&
        dispatching->wParam == wParam && dispatching->lParam == lParam) {
        how = posted;
        dispatching = NULL; // what it sends while handling this one is sent
    }
    Recorded().push_back({message, how, wParam, lParam, window});
}

// A window procedure that records the messages First <= message < Last and answers them 0; the
// others go to DefWindowProcA unrecorded.
template <UINT First, UINT Last>
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= First && message < Last) {
        Record(window, message, wParam, lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registers a class of recording windows, its class icon the module's icon resource icon_id when
// that is not 0. A class outlives the test that registered it: registering it again does nothing.
inline void RegisterRecordingClass(const char* name, WNDPROC proc, UINT icon_id = 0) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hIcon = icon_id != 0 ? LoadIconA(wc.hInstance, MAKEINTRESOURCEA(icon_id)) : NULL;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// A small hidden window of the class.
inline HWND MakeRecordingWindow(const char* class_name, const char* title = "t") {
    return CreateWindowExA(0, class_name, title, 0, 0, 0, 1, 1, NULL, NULL, GetModuleHandleA(NULL),
                           NULL);
}

// Takes every message waiting in the thread's queue, without blocking, and dispatches it.
inline void DispatchWaiting() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        detail::Dispatching() = &msg;
        DispatchMessageA(&msg);
        detail::Dispatching() = NULL;
    }
}

namespace detail {
inline std::string Describe(const Message& m, unsigned compared) {
    char text[96];
    std::snprintf(text, sizeof text, "0x%04X %s", m.message,
                  (m.flags & posted) ? "posted"
                  : (m.flags & sent) ? "sent"
                                     : "?");
    std::string out = text;
    if (compared & wparam) {
        std::snprintf(text, sizeof text, " wParam=0x%llX", (unsigned long long)m.wParam);
        out += text;
    }
    if (compared & lparam) {
        std::snprintf(text, sizeof text, " lParam=0x%llX", (unsigned long long)m.lParam);
        out += text;
    }
    if (compared & hwnd) {
        std::snprintf(text, sizeof text, " window=%p", (void*)m.window);
        out += text;
    }
    return out;
}
} // namespace detail

// Whether the messages got are the table's, in order: each message, how it came, and the
// parameters the table compares. A difference lists both sequences.
inline testing::AssertionResult SequenceIs(const std::vector<Message>& got,
                                           const std::vector<Message>& expected) {
    bool same = got.size() == expected.size();
    for (size_t i = 0; same && i < got.size(); i++) {
        const Message& want = expected[i];
        same = got[i].message == want.message &&
               (got[i].flags & (sent | posted)) == (want.flags & (sent | posted)) &&
               (!(want.flags & wparam) || got[i].wParam == want.wParam) &&
               (!(want.flags & lparam) || got[i].lParam == want.lParam) &&
               (!(want.flags & hwnd) || got[i].window == want.window);
    }
    if (same) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "expected:";
    for (const Message& m : expected) {
        failure << "\n  " << detail::Describe(m, m.flags);
    }
    failure << "\ngot:";
    for (size_t i = 0; i < got.size(); i++) {
        const unsigned compared = i < expected.size() ? expected[i].flags : wparam | lparam | hwnd;
        failure << "\n  " << detail::Describe(got[i], compared);
    }
    return failure;
}

inline testing::AssertionResult SequenceIs(const std::vector<Message>& got,
                                           std::initializer_list<Message> expected) {
    return SequenceIs(got, std::vector<Message>(expected));
}

// The same for what every recording window got.
inline testing::AssertionResult SequenceIs(std::initializer_list<Message> expected) {
    return SequenceIs(Recorded(), std::vector<Message>(expected));
}

} // namespace test_support
