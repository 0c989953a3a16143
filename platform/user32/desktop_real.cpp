// desktop_real.cpp: the real desktop. The pointer and the screen come from the X server directly,
// over the layer's connection; menus and boxes from the GTK module, loaded on first need.
#include "desktop.h"

#include "gtk_loader.h"
#include "menu.h"
#include "user32_private.h"

#include "core/core_private.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace user32 {
namespace {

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

// RandR's primary monitor, else its first; false when the server has no RandR 1.5.
bool randr_primary(Display* display, RECT* rect) {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base) ||
        !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 5)) {
        return false;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (monitors == nullptr) {
        return false;
    }
    const XRRMonitorInfo* chosen = count > 0 ? &monitors[0] : nullptr;
    for (int i = 0; i < count; i++) {
        if (monitors[i].primary) {
            chosen = &monitors[i];
        }
    }
    const bool found = chosen != nullptr && chosen->width > 0 && chosen->height > 0;
    if (found) {
        *rect = RECT{chosen->x, chosen->y, chosen->x + chosen->width, chosen->y + chosen->height};
    }
    XRRFreeMonitors(monitors);
    return found;
}

// Xinerama's first screen, which it takes for the primary; false without Xinerama.
bool xinerama_primary(Display* display, RECT* rect) {
    int event_base = 0;
    int error_base = 0;
    if (!XineramaQueryExtension(display, &event_base, &error_base) || !XineramaIsActive(display)) {
        return false;
    }
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
    if (screens == nullptr) {
        return false;
    }
    const bool found = count > 0 && screens[0].width > 0 && screens[0].height > 0;
    if (found) {
        *rect = RECT{screens[0].x_org, screens[0].y_org, screens[0].x_org + screens[0].width,
                     screens[0].y_org + screens[0].height};
    }
    XFree(screens);
    return found;
}

// The primary monitor on the display: RandR's, else Xinerama's, else the whole X screen. False
// without a display.
bool primary_monitor(RECT* rect) {
    Display* display = x_display();
    if (display == nullptr) {
        return false;
    }
    if (!randr_primary(display, rect) && !xinerama_primary(display, rect)) {
        const int screen = DefaultScreen(display);
        *rect = RECT{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }
    return true;
}

// A dialog of the GTK module. The module works in the display's coordinates; the layer's count
// from the primary screen's corner.
class RealDialog final : public DesktopDialog {
  public:
    RealDialog(NalvoGtkDialog* dialog, POINT origin, std::unique_ptr<DialogEvents> events)
        : dialog_(dialog), origin_(origin), events_(std::move(events)) {}
    ~RealDialog() override { gtk_module()->destroy_dialog(dialog_); }

    RECT frame_extents() override {
        int e[4] = {0, 0, 0, 0};
        gtk_module()->dialog_frame_extents(dialog_, e);
        return RECT{e[0], e[1], e[2], e[3]};
    }
    void move(int x, int y) override {
        gtk_module()->move_dialog(dialog_, x + origin_.x, y + origin_.y);
    }
    void show(int focus_id) override { gtk_module()->show_dialog(dialog_, focus_id); }
    bool frame_rect(RECT* rect) override {
        int r[4] = {0, 0, 0, 0};
        if (!gtk_module()->dialog_frame(dialog_, r)) {
            return false;
        }
        *rect = RECT{r[0] - origin_.x, r[1] - origin_.y, r[0] + r[2] - origin_.x,
                     r[1] + r[3] - origin_.y};
        return true;
    }

    static void command(void* context, int id) { static_cast<DialogEvents*>(context)->command(id); }
    static void close(void* context) { static_cast<DialogEvents*>(context)->close(); }

  private:
    NalvoGtkDialog* dialog_;
    POINT origin_;
    std::unique_ptr<DialogEvents> events_; // the module's callbacks' context
};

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
            texts.push_back(menu_label(item.text));
        }
        for (size_t i = 0; i < menu.items.size(); ++i) {
            items.push_back({texts[i].c_str(), menu.items[i].id, gtk_flags(menu.items[i].flags)});
        }
        auto open =
            std::make_unique<OpenPopup>(OpenPopup{this, menu.handle, nullptr, std::move(done)});
        // Flags 0 (TPM_LEFTBUTTON) are all the program passes: the right button chooses nothing.
        const POINT origin = screen_origin();
        open->popup = gtk->show_popup(items.data(), static_cast<int>(items.size()), x + origin.x,
                                      y + origin.y, 0, &RealDesktop::closed, open.get());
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
                const std::string text = menu_label(item.text);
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
        const POINT origin = screen_origin();
        point->x = root_x - origin.x;
        point->y = root_y - origin.y;
        return true;
    }

    bool screen_size(int* width, int* height) override {
        RECT primary;
        if (!primary_monitor(&primary)) {
            return false;
        }
        *width = primary.right - primary.left;
        *height = primary.bottom - primary.top;
        return true;
    }

    POINT screen_origin() override {
        RECT primary;
        return primary_monitor(&primary) ? POINT{primary.left, primary.top} : POINT{0, 0};
    }

    bool font_metrics(const std::string& family, int pixels, int* letters_width,
                      int* height) override {
        const NalvoGtkModule* gtk = gtk_module();
        return gtk != nullptr && gtk->measure_font(family.c_str(), pixels, letters_width, height);
    }

    std::unique_ptr<DesktopDialog> create_dialog(const DialogLayout& layout,
                                                 DialogEvents events) override {
        const NalvoGtkModule* gtk = gtk_module();
        if (gtk == nullptr) {
            return nullptr;
        }
        std::vector<NalvoGtkControl> controls;
        for (const DialogControl& c : layout.controls) {
            NalvoGtkControl control{};
            control.kind = c.kind == DialogControl::Kind::Icon   ? NALVO_GTK_CONTROL_ICON
                           : c.kind == DialogControl::Kind::Text ? NALVO_GTK_CONTROL_TEXT
                                                                 : NALVO_GTK_CONTROL_BUTTON;
            control.id = c.id;
            control.x = c.rect.left;
            control.y = c.rect.top;
            control.width = c.rect.right - c.rect.left;
            control.height = c.rect.bottom - c.rect.top;
            control.wrap = c.wrap;
            control.text = c.text.c_str();
            if (c.icon != nullptr) {
                control.argb = c.icon->argb.data();
                control.icon_width = c.icon->width;
                control.icon_height = c.icon->height;
            }
            control.is_default = c.is_default ? 1 : 0;
            controls.push_back(control);
        }
        const NalvoGtkDialogForm form = {layout.caption.c_str(), layout.font_family.c_str(),
                                         layout.font_pixels,     layout.width,
                                         layout.height,          layout.close_box ? 1 : 0,
                                         controls.data(),        static_cast<int>(controls.size())};
        auto context = std::make_unique<DialogEvents>(std::move(events));
        NalvoGtkDialog* dialog =
            gtk->create_dialog(&form, &RealDialog::command, &RealDialog::close, context.get());
        if (dialog == nullptr) {
            return nullptr;
        }
        return std::make_unique<RealDialog>(dialog, screen_origin(), std::move(context));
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
