// message.cpp: the thread's message queue on GLib's default main context: posted messages, the
// quit message, and the modal loops that boxes, menus and dialogs run.
#include "message.h"

#include "queue.h"
#include "window.h"

#include "core/core_private.h"

#include <glib.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace user32 {
namespace {

struct Queue {
    std::deque<MSG> posted;
    bool quit = false;
    int quit_code = 0;
};

Queue& queue() {
    static Queue q;
    return q;
}

bool matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (filter != nullptr && m.hwnd != filter) {
        return false;
    }
    return (min == 0 && max == 0) || (m.message >= min && m.message <= max);
}

bool take_posted(MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    auto& posted = queue().posted;
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        if (matches(*it, filter, min, max)) {
            *msg = *it;
            if (remove) {
                posted.erase(it);
            }
            return true;
        }
    }
    return false;
}

bool take_quit(MSG* msg, bool remove) {
    if (!queue().quit) {
        return false;
    }
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue().quit_code), 0, 0, {0, 0}};
    if (remove) {
        queue().quit = false;
    }
    return true;
}

// Lets sources that are ready (media bus, D-Bus, X events, timer marks) run. Bounded, so a source
// that is always ready cannot starve the queue.
void drain_main_context() {
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); i++) {
    }
}

} // namespace

void queue_post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    queue().posted.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
    g_main_context_wakeup(nullptr);
}

void queue_post_quit(int code) {
    queue().quit = true;
    queue().quit_code = code;
    g_main_context_wakeup(nullptr);
}

namespace {

// The next message that is there already: posted, then quit, then a due timer.
bool take_ready(MSG* msg, HWND filter, UINT min, UINT max) {
    if (take_posted(msg, filter, min, max, true) || take_quit(msg, true)) {
        return true;
    }
    if ((min == 0 && max == 0) || (WM_TIMER >= min && WM_TIMER <= max)) {
        return timers_take_due(msg, filter);
    }
    return false;
}

} // namespace

bool queue_take(MSG* msg, bool block, HWND filter, UINT min, UINT max) {
    for (;;) {
        drain_main_context();
        if (take_ready(msg, filter, min, max)) {
            return true;
        }
        if (!block) {
            return false;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
}

bool queue_peek(MSG* msg, HWND filter, UINT min, UINT max) {
    drain_main_context();
    return take_posted(msg, filter, min, max, false) || take_quit(msg, false);
}

void queue_reset() {
    queue() = Queue{};
}

LRESULT send_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = window_from_handle(window);
    if (w == nullptr || w->proc == nullptr) {
        return 0;
    }
    return w->proc(window, message, wParam, lParam);
}

LRESULT dispatch(const MSG* msg) {
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, 0);
        return 0;
    }
    return send_message(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace {

// The modal loops running, innermost last.
std::vector<const std::function<bool()>*>& modal_loops() {
    static std::vector<const std::function<bool()>*> loops;
    return loops;
}

} // namespace

bool enclosing_modal_loop_done() {
    const auto& loops = modal_loops();
    return std::any_of(loops.begin(), loops.empty() ? loops.end() : loops.end() - 1,
                       [](const auto* done) { return (*done)(); });
}

BOOL run_modal_loop(const std::function<bool()>& done) {
    modal_loops().push_back(&done);
    struct Leave {
        ~Leave() { modal_loops().pop_back(); }
    } leave;
    while (!done()) {
        drain_main_context();
        // What ran may have ended the loop (a tray host's menu closing) and posted more in the
        // same turn (the host's next opening): that is for the loop outside.
        if (done()) {
            break;
        }
        MSG msg;
        if (!take_ready(&msg, nullptr, 0, 0)) {
            g_main_context_iteration(nullptr, TRUE);
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The modal loop ends, and the outer loop still gets its quit message.
            queue_post_quit(static_cast<int>(msg.wParam));
            return FALSE;
        }
        dispatch(&msg);
    }
    return TRUE;
}

bool post_internal(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && window_from_handle(window) == nullptr) {
        return false;
    }
    queue_post(window, message, wParam, lParam);
    return true;
}

void post_close_to_top_level_windows() {
    for (HWND w : top_level_windows()) {
        post_internal(w, WM_CLOSE, 0, 0);
    }
}

} // namespace user32

using user32::Window;

// SendMessageA
extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    core::TraceCall call("user32", "SendMessageA");
    call.hex(reinterpret_cast<std::uintptr_t>(hWnd)).hex(Msg).hex(wParam).hex(lParam);
    LRESULT r = user32::send_message(hWnd, Msg, wParam, lParam);
    call.ret(core::TraceValue::hex(static_cast<std::uintptr_t>(r)));
    return r;
}

// PostMessageA
extern "C" BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    const BOOL ok = user32::post_internal(hWnd, Msg, wParam, lParam) ? TRUE : FALSE;
    return core::TraceCall("user32", "PostMessageA")
        .ptr(hWnd)
        .hex(Msg)
        .hex(wParam)
        .hex(static_cast<std::uintptr_t>(lParam))
        .ret_num(ok);
}

// GetMessageA
extern "C" BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    user32::queue_take(lpMsg, true, hWnd, wMsgFilterMin, wMsgFilterMax);
    BOOL r = lpMsg->message == WM_QUIT ? FALSE : TRUE;
    return core::TraceCall("user32", "GetMessageA")
        .ptr(lpMsg)
        .ptr(hWnd)
        .num(wMsgFilterMin)
        .num(wMsgFilterMax)
        .ret_num(r);
}

// PeekMessageA
extern "C" BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                    UINT wRemoveMsg) {
    BOOL r = (wRemoveMsg & PM_REMOVE) != 0
                 ? user32::queue_take(lpMsg, false, hWnd, wMsgFilterMin, wMsgFilterMax)
                 : user32::queue_peek(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
    return core::TraceCall("user32", "PeekMessageA")
        .ptr(lpMsg)
        .ptr(hWnd)
        .num(wMsgFilterMin)
        .num(wMsgFilterMax)
        .hex(wRemoveMsg)
        .ret_num(r);
}

// TranslateMessage: there is no keyboard input to translate for the layer's windows.
extern "C" BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    return core::TraceCall("user32", "TranslateMessage").ptr(lpMsg).ret_num(FALSE);
}

// DispatchMessageA
extern "C" LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    core::TraceCall call("user32", "DispatchMessageA");
    call.ptr(lpMsg);
    LRESULT r = user32::dispatch(lpMsg);
    call.ret(core::TraceValue::num(static_cast<long long>(r)));
    return r;
}

// PostQuitMessage
extern "C" void WINAPI PostQuitMessage(int nExitCode) {
    user32::queue_post_quit(nExitCode);
    core::TraceCall("user32", "PostQuitMessage").num(nExitCode).ret_void();
}
