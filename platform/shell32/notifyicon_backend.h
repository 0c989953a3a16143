// notifyicon_backend.h: what Shell_NotifyIconA needs of a tray, behind a small interface. There
// are two real trays (a StatusNotifierItem on the session bus, an XEmbed icon on the X server) and
// a scripted one for tests; NIM_ADD picks one per icon.
#pragma once

#include <windows.h>

#include "user32/user32_private.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell32 {

// What an icon shows, in the desktop's terms.
struct TrayIconData {
    HWND window = nullptr;
    UINT id = 0;
    std::string tip;                           // UTF-8
    std::vector<user32::IconImage> images;     // the icon given, every image of it
    std::vector<user32::IconImage> app_images; // the window's class icon, larger sizes for hosts
};

// A click on an icon, as the mouse message the window is told of (WM_RBUTTONDOWN and so on).
using TrayClick = std::function<void(UINT mouse_message)>;

// One icon on a tray; destroying it takes the icon away.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // The tip or the images have changed.
    virtual void update(const TrayIconData& data) = 0;
    // Who shows it, for the trace's note: "watcher :1.5", "tray selection owned by 0x400001".
    virtual std::string host() const = 0;
};

class Tray {
  public:
    virtual ~Tray() = default;
    // Shows an icon when the tray has a host for it now; null when it has none or the host can't
    // take it, and then nothing of the attempt is kept.
    virtual std::unique_ptr<TrayIcon> add(const TrayIconData& data, TrayClick click) = 0;
};

// The trays NIM_ADD chooses from, one of each kind.
struct Trays {
    std::unique_ptr<Tray> status_notifier;
    std::unique_ptr<Tray> xembed;
};

// The trays in use; the real ones are made on first use.
Trays& trays();
// Replaces the trays (tests); null puts the real ones back. Icons shown before are forgotten.
void set_trays(std::unique_ptr<Trays> replacement);

std::unique_ptr<Tray> make_sni_tray();
std::unique_ptr<Tray> make_xembed_tray();

} // namespace shell32
