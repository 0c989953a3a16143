// media_session.h: what the integration tests of the media device share: a window for its
// notifications, the thread's message loop run until one arrives (or a bound meant to end a
// hang, not to time anything), and the device's status replies. Windows API only.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace media_test {

struct Notification {
    WPARAM flags;
    LPARAM device;
};

inline LRESULT CALLBACK SessionProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A hidden window to receive MM_MCINOTIFY, and the message loop that brings it.
class Session {
  public:
    static constexpr UINT_PTR kTick = 77;
    static constexpr DWORD kHangLimitMs = 30000;

    Session() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = SessionProc;
        wc.lpszClassName = "media_test";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "media_test", "media", WS_CAPTION, 0, 0, 1, 1, NULL, NULL,
                                  NULL, NULL);
    }
    ~Session() { DestroyWindow(window_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    HWND window() const { return window_; }

    // Runs the message loop until MM_MCINOTIFY comes, or the hang limit passes.
    std::optional<Notification> WaitForNotify() {
        std::optional<Notification> got;
        Run(kHangLimitMs, [&](const MSG& msg) {
            if (msg.message == MM_MCINOTIFY) {
                got = Notification{msg.wParam, msg.lParam};
                return true;
            }
            return false;
        });
        return got;
    }

    // Runs the message loop for a while, letting the stream go on. Whatever MM_MCINOTIFY comes
    // meanwhile is kept for Notified().
    void Pump(DWORD ms) {
        Run(ms, [&](const MSG& msg) {
            if (msg.message == MM_MCINOTIFY) {
                notified_ = Notification{msg.wParam, msg.lParam};
            }
            return false;
        });
    }
    bool HasNotified() const { return notified_.has_value(); }
    std::optional<Notification> Notified() {
        auto n = notified_;
        notified_.reset();
        return n;
    }

  private:
    template <class F> void Run(DWORD ms, F done) {
        SetTimer(window_, kTick, 50, NULL);
        const DWORD start = GetTickCount();
        MSG msg;
        while (GetMessageA(&msg, NULL, 0, 0)) {
            if (done(msg)) {
                break;
            }
            if (msg.message == WM_TIMER && msg.wParam == kTick && GetTickCount() - start >= ms) {
                break;
            }
            DispatchMessageA(&msg);
        }
        KillTimer(window_, kTick);
    }

    HWND window_ = NULL;
    std::optional<Notification> notified_;
};

// The device's reply to "status <device> <item>", through the program's 15-character buffer.
inline std::string Status(const char* device, const char* item) {
    char reply[15] = "";
    const std::string command = std::string("status ") + device + " " + item;
    EXPECT_EQ(mciSendStringA(command.c_str(), reply, sizeof reply, NULL), 0u) << command;
    return reply;
}

inline long StatusNumber(const char* device, const char* item) {
    return std::stol("0" + Status(device, item));
}

// Runs the message loop until the device's position passes `past`, a notification comes or the
// hang limit passes; returns the position last read. A stream starts when the device has it ready
// (a MIDI file's synthesizer first loads the samples its notes use), which a loaded machine delays.
inline long WaitForPositionPast(Session& session, const char* device, long past) {
    const DWORD start = GetTickCount();
    long position = StatusNumber(device, "position");
    while (position <= past && !session.HasNotified() &&
           GetTickCount() - start < Session::kHangLimitMs) {
        session.Pump(50);
        position = StatusNumber(device, "position");
    }
    return position;
}

// The open command for a path, quoted as the program quotes it.
inline std::string OpenCommand(const std::string& path, const char* alias = "BGM") {
    return "open \"" + path + "\" alias " + alias;
}

} // namespace media_test
