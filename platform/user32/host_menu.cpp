// host_menu.cpp: a menu the tray host draws. The host opens its menu by itself; the window is told
// of a right click, and its TrackPopupMenu then feeds the open menu instead of showing one, until
// the host tells of a choice or of the menu closing.
#include "host_menu.h"

#include <optional>

namespace user32 {
namespace {

// The host has opened its menu; no TrackPopupMenu has taken it yet.
struct Opening {
    HostMenu* host = nullptr;
    HWND owner = nullptr;
    std::optional<UINT> closed; // the menu closed before TrackPopupMenu came: with this choice
};

// TrackPopupMenu feeds the host's menu.
struct Tracking {
    HostMenu* host = nullptr;
    HMENU menu = nullptr;
    std::function<void(UINT)> done;
};

struct State {
    std::optional<Opening> opening;
    std::optional<Tracking> tracking;
};

State& state() {
    static State s;
    return s;
}

HostMenuItem host_item(const MenuItem& item) {
    return HostMenuItem{item.flags & ~static_cast<UINT>(MF_POPUP), item.id, menu_label(item.text)};
}

} // namespace

void host_menu_opened(HostMenu& host, HWND owner) {
    state().opening = Opening{&host, owner, std::nullopt};
}

void host_menu_closed(HostMenu& host, UINT chosen) {
    State& s = state();
    if (s.tracking && s.tracking->host == &host) {
        // done ends TrackPopupMenu's loop; the tracking itself ends with it.
        auto done = s.tracking->done;
        s.tracking.reset();
        done(chosen);
    } else if (s.opening && s.opening->host == &host) {
        s.opening->closed = chosen;
    }
}

void host_menu_forget(HostMenu& host) {
    State& s = state();
    if (s.opening && s.opening->host == &host) {
        s.opening.reset();
    }
    host_menu_closed(host, 0);
}

HostTrack begin_host_track(HWND owner, Menu& menu, std::function<void(UINT)> done) {
    State& s = state();
    if (!s.opening || s.opening->owner != owner) {
        return HostTrack::None;
    }
    Opening opening = *s.opening;
    s.opening.reset();
    std::vector<HostMenuItem> items;
    items.reserve(menu.items.size());
    for (const MenuItem& item : menu.items) {
        items.push_back(host_item(item));
    }
    // The host learns the menu even when its own has closed already, for the next opening.
    opening.host->show(items);
    if (opening.closed) {
        // The program came late: the host's menu has gone, and with it the chance to choose
        // anything but what was chosen there.
        done(*opening.closed);
        return HostTrack::Closed;
    }
    s.tracking = Tracking{opening.host, menu.handle, std::move(done)};
    return HostTrack::Open;
}

void end_host_track() {
    state().tracking.reset();
}

void host_track_menu_changed(Menu& menu, size_t index) {
    const State& s = state();
    // By handle: the menu handed over may have been destroyed since.
    if (s.tracking && s.tracking->menu == menu.handle && index < menu.items.size()) {
        s.tracking->host->item_changed(index, host_item(menu.items[index]));
    }
}

} // namespace user32
