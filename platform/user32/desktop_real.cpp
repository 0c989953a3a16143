// desktop_real.cpp: the real desktop. The pointer and the screen come from the X server directly,
// over the layer's connection; menus and boxes from the GTK module, loaded on first need.
#include "desktop.h"

#include "gtk_loader.h"
#include "menu.h"
#include "user32_private.h"

#include "core/core_private.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace user32 {
namespace {

// A control character as the glyph that pictures it (U+2400-U+241F, U+2421 for DEL).
void append_control_picture(std::string& out, unsigned char c) {
    const unsigned code = c == 0x7F ? 0x2421 : 0x2400 + c;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// A menu item's text for GTK: valid UTF-8 on one line, the platform's '&' mnemonic marks as GTK's
// '_'. Converted before the marks are looked at, since '_' (0x5F) is also a trail byte of code
// page 932. A control character (a line break in a file's name) shows as its picture.
// Note: the accelerator text after a tab is shown after a gap, not in a column of its own.
std::string gtk_label(const std::string& cp932) {
    const std::string utf8 = core::cp932_to_display_utf8(cp932);
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '&') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
                out += '&';
                ++i;
            } else if (i + 1 < utf8.size()) {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else if (c == '\t') {
            out += "    ";
        } else if ((c >= 0 && c < 0x20) || c == 0x7F) {
            append_control_picture(out, static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

// Note: an MF_DISABLED item shows greyed, and a submenu's item shows without its submenu: the
// program's popup has neither.
unsigned gtk_flags(UINT flags) {
    unsigned out = 0;
    if (flags & MF_SEPARATOR) {
        out |= NALVO_GTK_ITEM_SEPARATOR;
    }
    if (flags & MF_CHECKED) {
        out |= NALVO_GTK_ITEM_CHECKED;
    }
    if (flags & (MF_GRAYED | MF_DISABLED)) {
        out |= NALVO_GTK_ITEM_GRAYED;
    }
    return out;
}

class RealDesktop final : public Desktop {
  public:
    bool show_message_box(HWND, const std::string& caption, const std::string& text, UINT type,
                          std::function<void(int)> done) override {
        const NalvoGtkModule* gtk = gtk_module();
        const UINT buttons = type & MB_TYPEMASK;
        // Note: only the button sets the program uses are shown; any other takes the path of a
        // box without a display.
        if (gtk == nullptr || (buttons != MB_OK && buttons != MB_YESNO)) {
            return false;
        }
        // Note: a box owned by a window that is not on screen (the program's windows are hidden)
        // is modal for the whole process and centred on the screen.
        const int default_button = (type & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : 0;
        const int icon =
            (type & MB_ICONMASK) == MB_ICONERROR ? NALVO_GTK_ICON_ERROR : NALVO_GTK_ICON_NONE;
        auto open = std::make_unique<OpenBox>(OpenBox{this, nullptr, std::move(done)});
        open->box =
            gtk->show_box(caption.c_str(), text.c_str(),
                          buttons == MB_YESNO ? NALVO_GTK_BUTTONS_YES_NO : NALVO_GTK_BUTTONS_OK,
                          default_button, icon, &RealDesktop::answered, open.get());
        if (open->box == nullptr) {
            return false;
        }
        boxes_.push_back(std::move(open));
        return true;
    }

    void dismiss_message_box() override {
        if (!boxes_.empty()) {
            gtk_module()->close_box(boxes_.back()->box);
            boxes_.pop_back();
        }
    }

    bool show_popup(Menu& menu, int x, int y, std::function<void(UINT)> done) override {
        const NalvoGtkModule* gtk = gtk_module();
        if (gtk == nullptr) {
            return false;
        }
        std::vector<std::string> texts;
        std::vector<NalvoGtkMenuItem> items;
        texts.reserve(menu.items.size());
        for (const MenuItem& item : menu.items) {
            texts.push_back(gtk_label(item.text));
        }
        for (size_t i = 0; i < menu.items.size(); ++i) {
            items.push_back({texts[i].c_str(), menu.items[i].id, gtk_flags(menu.items[i].flags)});
        }
        auto open =
            std::make_unique<OpenPopup>(OpenPopup{this, menu.handle, nullptr, std::move(done)});
        // Flags 0 (TPM_LEFTBUTTON) are all the program passes: the right button chooses nothing.
        open->popup = gtk->show_popup(items.data(), static_cast<int>(items.size()), x, y, 0,
                                      &RealDesktop::closed, open.get());
        if (open->popup == nullptr) {
            return false;
        }
        popups_.push_back(std::move(open));
        return true;
    }

    void dismiss_popup() override {
        if (!popups_.empty()) {
            gtk_module()->close_popup(popups_.back()->popup);
            popups_.pop_back();
        }
    }

    void menu_changed(Menu& menu, size_t index) override {
        if (index >= menu.items.size()) {
            return;
        }
        for (const auto& open : popups_) {
            // By handle: the menu of an open popup may have been destroyed since.
            if (open->menu == menu.handle) {
                const MenuItem& item = menu.items[index];
                const std::string text = gtk_label(item.text);
                const NalvoGtkMenuItem changed = {text.c_str(), item.id, gtk_flags(item.flags)};
                gtk_module()->update_item(open->popup, static_cast<int>(index), &changed);
            }
        }
    }

    bool cursor_pos(POINT* point) override {
        Display* display = x_display();
        if (display == nullptr) {
            return false;
        }
        Window root = None;
        Window child = None;
        int root_x = 0;
        int root_y = 0;
        int window_x = 0;
        int window_y = 0;
        unsigned int mask = 0;
        // False only means the pointer is on another screen; its root coordinates still hold.
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y,
                      &window_x, &window_y, &mask);
        if (x_display() == nullptr) {
            return false; // the server went while it was asked
        }
        point->x = root_x;
        point->y = root_y;
        return true;
    }

    // Note: the X screen, which spans every monitor, stands for the primary screen.
    bool screen_size(int* width, int* height) override {
        Display* display = x_display();
        if (display == nullptr) {
            return false;
        }
        *width = DisplayWidth(display, DefaultScreen(display));
        *height = DisplayHeight(display, DefaultScreen(display));
        return true;
    }

    // Note: nothing to do. The platform needs the window foreground so that a click elsewhere
    // closes the menu; the menu's own pointer and keyboard grab gives that here.
    void set_foreground(HWND) override {}

  private:
    struct OpenBox {
        RealDesktop* desktop;
        NalvoGtkBox* box;
        std::function<void(int)> done;
    };
    struct OpenPopup {
        RealDesktop* desktop;
        HMENU menu;
        NalvoGtkPopup* popup;
        std::function<void(UINT)> done;
    };

    template <class T> static std::unique_ptr<T> take(std::vector<std::unique_ptr<T>>& list, T* p) {
        auto it =
            std::find_if(list.begin(), list.end(), [p](const auto& o) { return o.get() == p; });
        if (it == list.end()) {
            return nullptr;
        }
        std::unique_ptr<T> owned = std::move(*it);
        list.erase(it);
        return owned;
    }

    static void answered(void* context, int answer) {
        auto* open = static_cast<OpenBox*>(context);
        if (auto owned = take(open->desktop->boxes_, open)) {
            owned->done(answer);
        }
    }

    static void closed(void* context, unsigned id) {
        auto* open = static_cast<OpenPopup*>(context);
        if (auto owned = take(open->desktop->popups_, open)) {
            owned->done(id);
        }
    }

    std::vector<std::unique_ptr<OpenBox>> boxes_;
    std::vector<std::unique_ptr<OpenPopup>> popups_;
};

} // namespace

std::unique_ptr<Desktop> make_real_desktop() {
    return std::make_unique<RealDesktop>();
}

} // namespace user32
