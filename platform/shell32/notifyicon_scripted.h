// notifyicon_scripted.h: a tray that tests drive. It records what Shell_NotifyIconA did and lets a
// test click an icon as a tray host would:
//
//     auto& tray = shell32::use_scripted_tray();
//     ... the program adds its icon ...
//     ASSERT_NE(tray.find(hwnd, 1004), nullptr);
//     EXPECT_EQ(tray.find(hwnd, 1004)->tip, "Nalvo");
//     tray.right_click(hwnd, 1004); // posts WM_RBUTTONDOWN, then WM_RBUTTONUP
//     ... run the message loop ...
//     shell32::set_trays(nullptr); // the real trays back
//
// Clicks reach the window as the real trays deliver them: posted callback messages, taken by the
// next GetMessageA or modal loop.
#pragma once

#include "notifyicon_backend.h"

#include <string>
#include <vector>

namespace shell32 {

class ScriptedTray : public Tray {
  public:
    // An icon as the tray shows it now.
    struct Icon {
        HWND window = nullptr;
        UINT id = 0;
        std::string tip; // UTF-8
        int width = 0;   // of the icon's first image, 0 without one
        int height = 0;
        int updates = 0; // NIM_MODIFY calls that reached it
    };
    // One thing that happened to the tray, in order.
    struct Event {
        enum Kind { Add, Modify, Delete } kind;
        HWND window;
        UINT id;
        std::string tip; // UTF-8, as it was after the call
    };

    // What the test scripts: false makes the tray look absent, so its add shows nothing.
    bool has_host = true;

    // What happened.
    std::vector<Icon> icons;
    std::vector<Event> events;

    const Icon* find(HWND window, UINT id) const;

    // A click on an icon as a host gives it: false when there is no such icon.
    bool right_click(HWND window, UINT id);               // WM_RBUTTONDOWN, WM_RBUTTONUP
    bool left_click(HWND window, UINT id);                // WM_LBUTTONDOWN, WM_LBUTTONUP
    bool click(HWND window, UINT id, UINT mouse_message); // one message

    std::unique_ptr<TrayIcon> add(const TrayIconData& data, TrayClick click) override;

  private:
    friend class ScriptedIcon;
    static void fill(Icon& icon, const TrayIconData& data);
    std::vector<std::pair<std::pair<HWND, UINT>, TrayClick>> clicks_;
};

// Makes a fresh scripted tray the only tray with a host, forgetting every icon, and returns it.
ScriptedTray& use_scripted_tray();

// Two scripted trays, one of each kind, for a test that scripts which hosts there are; made the
// trays in use.
struct ScriptedTrays {
    ScriptedTray& status_notifier;
    ScriptedTray& xembed;
};
ScriptedTrays use_scripted_trays();

} // namespace shell32
