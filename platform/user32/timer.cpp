// timer.cpp: SetTimer and KillTimer. A GLib timeout marks a timer due; WM_TIMER is generated
// from the mark when no posted message is waiting, so ticks coalesce as on the platform, and
// KillTimer drops a tick that has not been taken yet.
#include "queue.h"
#include "window.h"

#include "core/core_private.h"

#include <glib.h>

#include <memory>
#include <vector>

namespace user32 {
namespace {

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    TIMERPROC proc = nullptr;
    guint source = 0;
    bool due = false;
};

// Timers keep their place in creation order, so that due ticks come out in a stable order.
std::vector<std::unique_ptr<Timer>>& timers() {
    static std::vector<std::unique_ptr<Timer>> t;
    return t;
}

gboolean mark_due(gpointer data) {
    static_cast<Timer*>(data)->due = true;
    return G_SOURCE_CONTINUE;
}

void stop(Timer& t) {
    if (t.source != 0) {
        g_source_remove(t.source);
        t.source = 0;
    }
}

Timer* find(HWND window, UINT_PTR id) {
    for (auto& t : timers()) {
        if (t->window == window && t->id == id) {
            return t.get();
        }
    }
    return nullptr;
}

UINT_PTR set_timer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (window != nullptr && window_from_handle(window) == nullptr) {
        return 0;
    }
    // The platform keeps periods between 10 ms and about 24.8 days.
    elapse = elapse < 10 ? 10 : (elapse > 0x7FFFFFFF ? 0x7FFFFFFF : elapse);
    if (window == nullptr) {
        // Without a window the platform picks the identifier.
        static UINT_PTR next_free = 0x7FFF;
        id = ++next_free;
    }
    Timer* t = find(window, id);
    if (t == nullptr) {
        timers().push_back(std::make_unique<Timer>());
        t = timers().back().get();
        t->window = window;
        t->id = id;
    }
    stop(*t);
    t->proc = proc;
    t->due = false;
    t->source = g_timeout_add(elapse, mark_due, t);
    return window == nullptr ? id : (id == 0 ? 1 : id);
}

BOOL kill_timer(HWND window, UINT_PTR id) {
    auto& all = timers();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if ((*it)->window == window && (*it)->id == id) {
            stop(**it);
            all.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

} // namespace

bool timers_take_due(MSG* msg, HWND filter) {
    for (auto& t : timers()) {
        if (t->due && (filter == nullptr || t->window == filter)) {
            t->due = false;
            *msg = MSG{t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), 0, {0, 0}};
            return true;
        }
    }
    return false;
}

void timers_drop_window(HWND window) {
    auto& all = timers();
    for (auto it = all.begin(); it != all.end();) {
        if ((*it)->window == window) {
            stop(**it);
            it = all.erase(it);
        } else {
            ++it;
        }
    }
}

void timers_reset() {
    for (auto& t : timers()) {
        stop(*t);
    }
    timers().clear();
}

} // namespace user32

// SetTimer
extern "C" UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse,
                                    TIMERPROC lpTimerFunc) {
    UINT_PTR r = user32::set_timer(hWnd, nIDEvent, uElapse, lpTimerFunc);
    return core::TraceCall("user32", "SetTimer")
        .ptr(hWnd)
        .num(static_cast<long long>(nIDEvent))
        .num(uElapse)
        .ptr(reinterpret_cast<const void*>(lpTimerFunc))
        .ret_num(r);
}

// KillTimer
extern "C" BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    BOOL r = user32::kill_timer(hWnd, uIDEvent);
    return core::TraceCall("user32", "KillTimer")
        .ptr(hWnd)
        .num(static_cast<long long>(uIDEvent))
        .ret_num(r);
}
