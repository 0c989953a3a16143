// user32_private.h: what the layer's other libraries and the tests may use of user32, the one
// header of it they include. Inside user32 the headers of each part include this one for what they
// share.
#pragma once

#include <windows.h>

#include "desktop_scripted.h" // the desktop in use, and the scripted one tests install
#include "dialog_template.h"  // the dialog template reader, which the fuzz target drives

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct _XDisplay;
union _XEvent;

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

// The icon at an index of the module's icon groups, as the shell counts them for an icon location
// (0: the first group of the resource directory), or null.
const Icon* module_icon(HINSTANCE module, int index);

// The class icon of a window (WNDCLASSA.hIcon), or null.
HICON class_icon(HWND window);

// Resources (resources.cpp).

// The numbers of the module's resources of a type, in the order of the platform's resource
// directory (ascending); named ones are left out, the program names its resources by number.
std::vector<std::uint16_t> resource_numbers(HINSTANCE module, LPCSTR type);

// Replaces the embedded resources with another .res image (tests, fuzzing); null puts them back.
void set_resource_file(const unsigned char* data, std::size_t size);

// Windows (window.cpp).

// Forgets every window, class, timer and queued message, for tests that run many scenarios in one
// process. Menus stay: their handles are never reused, and each test loads its own.
void reset_for_tests();

// Messages (message.cpp).

// Posts a message the layer itself makes (a tray click, a media notification, the session's end)
// as PostMessageA does, but writes no trace line: the trace shows only the program's calls. False
// when the window does not exist; a null window posts to the thread.
bool post_internal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The X connection (x_connection.cpp): the layer's one connection to the X server, shared by the
// desktop (pointer, screen) and the XEmbed tray, watched on GLib's default main context, under
// one error policy: errors on our own requests are expected and ignored, and the server going
// away is the session's end, never an exit from inside Xlib or the toolkit. Xlib's header stays
// out of here, so its macros (None, Bool, Status) reach only the files that talk X.

// The connection (an Xlib Display), opened from DISPLAY on first use and kept for the process;
// null without a display, and null once the server has gone.
_XDisplay* x_display();

// Events for one of the layer's own X windows go to its handler while it is watched.
using XEventHandler = std::function<void(const _XEvent& event)>;
void x_watch(unsigned long window, XEventHandler handler);
void x_forget(unsigned long window);

// The session's end (session_end.cpp), from any thread: SIGTERM and its kin, the X server gone.
// WM_CLOSE to every window without a parent, as the platform tells the windows when the user logs
// off; within a second the process ends with status 0, whether or not the ending procedure could
// finish by then.
void end_session();

} // namespace user32
