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
#include <string>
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

// Menus the tray host draws (host_menu.cpp). A StatusNotifierItem host shows an item's menu
// itself, from what the item publishes over D-Bus; the program still pops its menu with
// TrackPopupMenu, which then feeds the host's menu instead of opening one of its own.

// One item as the host shows it.
struct HostMenuItem {
    UINT flags = 0;    // MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED
    UINT id = 0;       // the command it posts
    std::string label; // UTF-8, '_' marking the mnemonic and "__" a plain underscore
};

// The tray's side of a menu the host draws.
class HostMenu {
  public:
    virtual ~HostMenu() = default;
    // TrackPopupMenu has handed its menu over: the host's menu shows these items from now on.
    virtual void show(const std::vector<HostMenuItem>& items) = 0;
    // One item of the menu handed over has changed while TrackPopupMenu runs.
    virtual void item_changed(std::size_t index, const HostMenuItem& item) = 0;
};

// The host has opened its menu for an icon of the window: the window's next TrackPopupMenu feeds
// it, until the host tells of a choice or of the menu closing.
void host_menu_opened(HostMenu& host, HWND owner);
// An item was chosen (its command), or the menu closed with nothing chosen (0).
void host_menu_closed(HostMenu& host, UINT chosen);
// The host's menu is not in play (its icon goes, or the host asked for a popup of our own).
void host_menu_forget(HostMenu& host);

// A menu item's text as menus show it: valid UTF-8 on one line, the platform's '&' mnemonic marks
// as '_' ("&&" a plain '&', '_' doubled), a tab as a gap, a control character as its picture.
std::string menu_label(const std::string& cp932);

// The session's end (session_end.cpp), from any thread: SIGTERM and its kin, the X server gone.
// WM_CLOSE to every window without a parent, as the platform tells the windows when the user logs
// off; within a second the process ends with status 0, whether or not the ending procedure could
// finish by then.
void end_session();

} // namespace user32
