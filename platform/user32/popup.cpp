// popup.cpp: TrackPopupMenu, shown by the desktop (or fed to the tray host's open menu) and waited
// for in the layer's modal loop.
#include "desktop.h"
#include "host_menu.h"
#include "menu.h"
#include "message.h"
#include "queue.h"
#include "window.h"

#include "core/core_private.h"

#include <memory>
#include <optional>

namespace user32 {
namespace {

// One popup menu at a time, as on the platform.
bool popup_active = false;

BOOL track_popup(HMENU handle, UINT flags, int x, int y, HWND owner) {
    Menu* menu = menu_from_handle(handle);
    if (menu == nullptr || window_from_handle(owner) == nullptr || popup_active) {
        return FALSE;
    }
    // Shared with the desktop's callback, which may still come after a quit took the menu down.
    auto chosen = std::make_shared<std::optional<UINT>>();
    auto done = [chosen](UINT id) { *chosen = id; };
    // A menu the tray host has opened for the window takes the place of one of ours.
    const HostTrack host = begin_host_track(owner, *menu, done);
    if (host == HostTrack::None && !desktop().show_popup(*menu, x, y, done)) {
        return FALSE;
    }
    popup_active = true;
    // The layer's own popup holds the pointer and keyboard, so nothing under it can be answered
    // while it is open. The host's menu holds nothing: the box or dialog it was opened over may be
    // answered meanwhile, or it may never tell of its close; the popup then ends unchosen, so
    // that the box's loop can return.
    run_modal_loop([&chosen, host] {
        return chosen->has_value() || (host != HostTrack::None && enclosing_modal_loop_done());
    });
    popup_active = false;
    if (host != HostTrack::None) {
        // Note: a quit that ends the loop leaves the host's menu open: no call closes it.
        end_host_track();
    } else if (!chosen->has_value()) {
        // A quit message ended the loop: the menu closes with no choice.
        desktop().dismiss_popup();
    }
    const UINT id = chosen->value_or(0);
    if (flags & TPM_RETURNCMD) {
        return static_cast<BOOL>(id);
    }
    // The choice reaches the owner after the menu has closed, as a posted WM_COMMAND.
    if (id != 0) {
        post_internal(owner, WM_COMMAND, id, 0);
    }
    return TRUE;
}

} // namespace
} // namespace user32

// TrackPopupMenu: the menu at the point (its top-left corner there); returns when it has closed.
// Note: the menu's position flags other than the top-left alignment are not looked at.
extern "C" BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved,
                                      HWND hWnd, const RECT* prcRect) {
    const BOOL result = user32::track_popup(hMenu, uFlags, x, y, hWnd);
    return core::TraceCall("user32", "TrackPopupMenu")
        .ptr(hMenu)
        .hex(uFlags)
        .num(x)
        .num(y)
        .num(nReserved)
        .ptr(hWnd)
        .ptr(prcRect)
        .ret_num(result);
}
