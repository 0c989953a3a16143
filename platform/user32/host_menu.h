// host_menu.h: TrackPopupMenu's side of a menu the tray host draws (host_menu.cpp).
#pragma once

#include "menu.h"
#include "user32_private.h"

#include <functional>

namespace user32 {

enum class HostTrack {
    None,   // no host has opened a menu for the window: the layer shows one of its own
    Open,   // the host's open menu shows the menu now; done comes with the choice or the close
    Closed, // the host's menu has closed already; done has been called
};

// Hands the menu to the host whose menu is open for the owner window, if one is.
HostTrack begin_host_track(HWND owner, Menu& menu, std::function<void(UINT)> done);
// TrackPopupMenu is over (a quit ended its loop, or done was called).
void end_host_track();
// An item of a menu changed: the host's menu shows it if the menu is the one handed over.
void host_track_menu_changed(Menu& menu, size_t index);

} // namespace user32
