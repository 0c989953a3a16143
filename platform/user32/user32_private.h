// user32_private.h: what the layer's other libraries and the tests may use of user32, the one
// header of it they include. Inside user32 the headers of each part include this one for what they
// share.
#pragma once

#include <windows.h>

#include "desktop_scripted.h" // the desktop in use, and the scripted one tests install

#include <cstdint>
#include <vector>

namespace user32 {

// Icons (icon.cpp).

// One image of an icon: pixels as ARGB32 (alpha in the top byte), top row first.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

struct Icon {
    std::vector<IconImage> images; // every image of the group, in the group's order
};

// The icon behind a handle, or null.
const Icon* icon_from_handle(HICON icon);

// The class icon of a window (WNDCLASSA.hIcon), or null.
HICON class_icon(HWND window);

// Windows (window.cpp).

// Forgets every window, class, timer and queued message, for tests that run many scenarios in one
// process. Menus stay: their handles are never reused, and each test loads its own.
void reset_for_tests();

// Messages (message.cpp).

// Posts a message the layer itself makes (a tray click, a media notification, the session's end)
// as PostMessageA does, but writes no trace line: the trace shows only the program's calls. False
// when the window does not exist; a null window posts to the thread.
bool post_internal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The windows without a parent, for the session's end (SIGTERM and its kin post WM_CLOSE there).
void post_close_to_top_level_windows();

} // namespace user32
