// desktop_scripted.h: a desktop whose boxes and menus answer as a test says. Boxes and menus
// still run the layer's real modal loop: the answer comes from a GLib timeout after open_ms, so
// timers and posted messages keep being dispatched while one is "open".
#pragma once

#include "desktop.h"

#include <deque>
#include <string>
#include <vector>

namespace user32 {

class ScriptedDesktop : public Desktop {
  public:
    struct Box {
        HWND owner;
        std::string caption; // UTF-8
        std::string text;    // UTF-8
        UINT type;
    };
    struct Popup {
        HMENU menu;
        int x;
        int y;
        std::vector<std::string>
            items; // UTF-8 texts as shown, "-" for a separator, "[x] " prefix when checked
    };

    struct ShownDialog {
        DialogLayout layout;
        POINT at{};        // the frame's corner, as last moved
        int focus = -1;    // the control given the focus when shown; -1 while not shown
        bool gone = false; // taken down
    };

    // What the test scripts.
    std::deque<int> box_answers;      // one per box; when empty: IDOK for MB_OK, IDNO for MB_YESNO
    std::deque<UINT> menu_choices;    // one per popup; 0 closes with no choice; when empty: 0
    int open_ms = 0;                  // how long a box or menu stays open
    std::function<void()> while_open; // runs once while each box or menu is open
    // One list per dialog of what the user does, one step every open_ms: a command's identifier,
    // or 0 for the close box. When empty: the default button.
    std::deque<std::vector<int>> dialog_inputs;
    RECT frame{3, 22, 3, 3}; // the window manager's frame around a dialog
    int letters_width = 338; // the font's 52 letters, and its line height
    int line_height = 12;
    POINT cursor{100, 200};
    int width = 1024;
    int height = 768;

    // What happened.
    std::vector<Box> boxes;
    std::vector<Popup> popups;
    std::vector<ShownDialog> dialogs;
    std::vector<std::string> fonts;   // family and pixel size of each font measured
    std::vector<std::string> changes; // item texts (UTF-8) as menu_changed saw them
    HWND foreground = nullptr;
    bool open = false;

    bool show_message_box(HWND owner, const std::string& caption, const std::string& text,
                          UINT type, std::function<void(int)> done) override;
    bool show_popup(Menu& menu, int x, int y, std::function<void(UINT)> done) override;
    void menu_changed(Menu& menu, size_t index) override;
    bool cursor_pos(POINT* point) override;
    bool screen_size(int* w, int* h) override;
    void set_foreground(HWND window) override { foreground = window; }
    bool font_metrics(const std::string& family, int pixels, int* letters, int* height) override;
    std::unique_ptr<DesktopDialog> create_dialog(const DialogLayout& layout,
                                                 DialogEvents events) override;
};

// Installs a fresh scripted desktop and returns it.
ScriptedDesktop& use_scripted_desktop();

// The texts of a menu's items as a desktop shows them (UTF-8; "-" for a separator).
std::vector<std::string> menu_texts(const Menu& menu);

} // namespace user32
