// message.h: the thread's message queue and the modal loops that message boxes, popup menus and
// dialogs run. Everything runs on one thread and GLib's default main context.
#pragma once

#include <windows.h>

#include <functional>

namespace user32 {

// Dispatches the thread's messages and runs the main context until done() is true. A quit message
// that arrives ends the loop and is posted again for the outer loop, as on the platform; the
// result is then FALSE.
BOOL run_modal_loop(const std::function<bool()>& done);

// Posts a message the layer itself makes (a tray click, a media notification, the session's end)
// as PostMessageA does, but writes no trace line: the trace shows only the program's calls. False
// when the window does not exist; a null window posts to the thread.
bool post_internal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The windows without a parent, for the session's end (SIGTERM and its kin post WM_CLOSE there).
void post_close_to_top_level_windows();

} // namespace user32
