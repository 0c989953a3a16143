// message.h: the thread's message queue and the modal loops that message boxes, popup menus and
// dialogs run. Everything runs on one thread and GLib's default main context.
#pragma once

#include <windows.h>

#include "user32_private.h"

#include <functional>

namespace user32 {

// Dispatches the thread's messages and runs the main context until done() is true. A quit message
// that arrives ends the loop and is posted again for the outer loop, as on the platform; the
// result is then FALSE.
BOOL run_modal_loop(const std::function<bool()>& done);

// Whether a modal loop that encloses the innermost one running is done, its loop waiting only for
// the inner one to return.
bool enclosing_modal_loop_done();

// WM_CLOSE to every window without a parent, for the session's end (session_end.cpp).
void post_close_to_top_level_windows();

} // namespace user32
