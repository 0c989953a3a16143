// desktop.h: what user32 needs of the desktop, behind a small interface: the real one (the X
// server, and the GTK module for menus and boxes) and a scripted one for tests.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace user32 {

struct Menu;
struct IconImage;

// One control of a dialog, in pixels of the dialog's client area.
struct DialogControl {
    enum class Kind { Icon, Text, Button };
    Kind kind = Kind::Text;
    int id = 0;
    RECT rect{};      // clipped at the client area's edge
    int wrap = 0;     // the text's width before clipping: a line longer than this breaks at a word
    std::string text; // UTF-8
    const IconImage* icon = nullptr; // Kind::Icon; shown at its own size
    bool is_default = false;         // the default push button
};

// A dialog laid out from its template, for the desktop to show.
struct DialogLayout {
    std::string caption;     // UTF-8
    std::string font_family; // a fontconfig family
    int font_pixels = 0;
    int width = 0; // the client area
    int height = 0;
    bool close_box = false;
    std::vector<DialogControl> controls;
};

// What the user does in a dialog: a command is a button's click or Enter (the default button's
// identifier) or Escape (IDCANCEL); close is the close box.
struct DialogEvents {
    std::function<void(int id)> command;
    std::function<void()> close;
};

// A dialog the desktop has made, not shown until show(); it goes when this is destroyed.
class DesktopDialog {
  public:
    virtual ~DesktopDialog() = default;
    // The window manager's frame around the client area (left, top, right, bottom widths), known
    // before the dialog shows; all zero without a frame.
    virtual RECT frame_extents() = 0;
    // Puts the frame's top-left corner at the screen point.
    virtual void move(int x, int y) = 0;
    // Shows it, the keyboard focus on the control (0: none).
    virtual void show(int focus_id) = 0;
    // The frame on screen once shown; false before.
    virtual bool frame_rect(RECT* rect) = 0;
};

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

    // The pointer's position (from the primary screen's corner) and the primary screen's size,
    // false without a display.
    virtual bool cursor_pos(POINT* point) = 0;
    virtual bool screen_size(int* width, int* height) = 0;

    virtual void set_foreground(HWND window) = 0;

    // The width of the 52 letters A-Z and a-z, and the height of a line, in a font of the family
    // at the pixel size; false when the font can't be measured.
    virtual bool font_metrics(const std::string& family, int pixels, int* letters_width,
                              int* height) = 0;

    // Makes a dialog; null when none can be shown.
    virtual std::unique_ptr<DesktopDialog> create_dialog(const DialogLayout& layout,
                                                         DialogEvents events) = 0;

    // Where the primary screen's top-left corner is on the display: the platform's screen
    // coordinates start there, so the layer's positions are relative to it.
    virtual POINT screen_origin() { return POINT{0, 0}; }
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
