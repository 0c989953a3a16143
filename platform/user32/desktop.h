// desktop.h: what user32 needs of the desktop, behind a small interface: the real one (the X
// server, and the GTK module for menus and boxes) and a scripted one for tests.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace user32 {

struct Menu;

class Desktop {
  public:
    virtual ~Desktop() = default;

    // Shows a message box (texts in UTF-8) and calls done with the button's result when it is
    // answered. False when no box can be shown.
    virtual bool show_message_box(HWND owner, const std::string& caption, const std::string& text,
                                  UINT type, std::function<void(int)> done) = 0;

    // Pops up the menu with its top-left corner at the screen point; done gets the chosen item's
    // identifier, or 0 when the menu closed without a choice. False when no menu can be shown.
    virtual bool show_popup(Menu& menu, int x, int y, std::function<void(UINT)> done) = 0;

    // An item of a menu that may be on screen has changed.
    virtual void menu_changed(Menu& menu, size_t index) = 0;

    // Takes down the newest box or menu still open when a quit message has ended its modal loop
    // unanswered, as the platform does; its done is then not called.
    virtual void dismiss_message_box() {}
    virtual void dismiss_popup() {}

    // The pointer's position and the primary screen's size, false without a display.
    virtual bool cursor_pos(POINT* point) = 0;
    virtual bool screen_size(int* width, int* height) = 0;

    virtual void set_foreground(HWND window) = 0;
};

Desktop& desktop();
void set_desktop(std::unique_ptr<Desktop> desktop); // null puts the real one back

// Tells the desktop in use, if any, that a menu item changed.
void notify_menu_changed(Menu& menu, size_t index);

// The real desktop.
std::unique_ptr<Desktop> make_real_desktop();

// A tray host that has just given the point of a click (StatusNotifierItem's ContextMenu): the
// next GetCursorPos answers it, since the X pointer can be stale there (XWayland).
void set_pointer_hint(POINT point);

// Takes the hint if one was left just now; GetCursorPos uses it before asking the X server.
bool take_pointer_hint(POINT* point);

} // namespace user32
