// queue.h: the thread's posted messages, the quit flag and the timers, shared by the message
// calls, the timer calls and the modal loops.
#pragma once

#include <windows.h>

#include "user32_private.h"

namespace user32 {

void queue_post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void queue_post_quit(int code);

// Takes the next message: posted messages first, then the quit message, then a due timer.
// With block, runs the main context until there is one. False when there is none (no block).
bool queue_take(MSG* msg, bool block, HWND filter, UINT min, UINT max);
bool queue_peek(MSG* msg, HWND filter, UINT min, UINT max);

void timers_drop_window(HWND window);
// The first due timer of the window filter, its tick taken; false when none is due.
bool timers_take_due(MSG* msg, HWND filter);

LRESULT dispatch(const MSG* msg);
LRESULT send_message(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void queue_reset();
void timers_reset();

} // namespace user32
