// notifyicon_scripted.cpp: the tray that tests drive.
#include "notifyicon_scripted.h"

#include <windows.h>

#include <algorithm>

namespace shell32 {

// Handle that the icon table owns for one icon on a scripted tray. It finds its record by window
// and identifier, not by pointer, because the tray's vector may move its elements. It holds the
// tray by reference, so the tray must outlive it; set_trays keeps to this by clearing the icons
// before it replaces the trays.
class ScriptedIcon : public TrayIcon {
  public:
    ScriptedIcon(ScriptedTray& tray, HWND window, UINT id)
        : tray_(tray), window_(window), id_(id) {}

    ~ScriptedIcon() override {
        // Copied before the erase below, which destroys the record that find points into; the
        // Delete event still needs the tip.
        std::string tip;
        if (const auto* icon = tray_.find(window_, id_)) {
            tip = icon->tip;
        }
        std::erase_if(tray_.icons,
                      [&](const auto& i) { return i.window == window_ && i.id == id_; });
        std::erase_if(tray_.clicks_,
                      [&](const auto& c) { return c.first == std::pair{window_, id_}; });
        tray_.events.push_back({ScriptedTray::Event::Delete, window_, id_, tip});
    }

    void update(const TrayIconData& data) override {
        for (auto& icon : tray_.icons) {
            if (icon.window == window_ && icon.id == id_) {
                ScriptedTray::fill(icon, data);
                icon.updates++;
            }
        }
        tray_.events.push_back({ScriptedTray::Event::Modify, window_, id_, data.tip});
    }

    std::string host() const override { return "scripted"; }

  private:
    ScriptedTray& tray_;
    HWND window_;
    UINT id_;
};

void ScriptedTray::fill(Icon& icon, const TrayIconData& data) {
    icon.tip = data.tip;
    // The size comes from the first image only; an icon without images counts as 0 by 0.
    icon.width = data.images.empty() ? 0 : data.images.front().width;
    icon.height = data.images.empty() ? 0 : data.images.front().height;
}

std::unique_ptr<TrayIcon> ScriptedTray::add(const TrayIconData& data, TrayClick click) {
    // A refused add leaves no icon and no event, and show() goes on to the next tray.
    if (!has_host) {
        return nullptr;
    }
    Icon icon;
    icon.window = data.window;
    icon.id = data.id;
    fill(icon, data);
    icons.push_back(icon);
    clicks_.emplace_back(std::pair{data.window, data.id}, std::move(click));
    events.push_back({Event::Add, data.window, data.id, data.tip});
    return std::make_unique<ScriptedIcon>(*this, data.window, data.id);
}

// The pointer is into icons, so it holds only until an icon is added or removed.
const ScriptedTray::Icon* ScriptedTray::find(HWND window, UINT id) const {
    auto it = std::find_if(icons.begin(), icons.end(),
                           [&](const Icon& i) { return i.window == window && i.id == id; });
    return it == icons.end() ? nullptr : &*it;
}

// True means the icon was found, not that its window was told: deliver_click drops the message
// while no callback is set. The handler must not remove the icon while it runs, since that would
// destroy the function being called.
bool ScriptedTray::click(HWND window, UINT id, UINT mouse_message) {
    for (auto& [key, deliver] : clicks_) {
        if (key == std::pair{window, id}) {
            deliver(mouse_message);
            return true;
        }
    }
    return false;
}

bool ScriptedTray::right_click(HWND window, UINT id) {
    return click(window, id, WM_RBUTTONDOWN) && click(window, id, WM_RBUTTONUP);
}

bool ScriptedTray::left_click(HWND window, UINT id) {
    return click(window, id, WM_LBUTTONDOWN) && click(window, id, WM_LBUTTONUP);
}

ScriptedTrays use_scripted_trays() {
    auto status_notifier = std::make_unique<ScriptedTray>();
    auto xembed = std::make_unique<ScriptedTray>();
    // Taken before the moves below, which hand over ownership but leave the trays where they are;
    // the references last until the next set_trays.
    ScriptedTrays refs{*status_notifier, *xembed};
    set_trays(std::make_unique<Trays>(Trays{std::move(status_notifier), std::move(xembed)}));
    return refs;
}

ScriptedTray& use_scripted_tray() {
    // Only the first: the other never has a host.
    ScriptedTrays both = use_scripted_trays();
    both.xembed.has_host = false;
    return both.status_notifier;
}

} // namespace shell32
