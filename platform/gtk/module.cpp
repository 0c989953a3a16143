// module.cpp: the GTK module's entry: opening the display and the table of functions.
#include "module.h"

#include <gdk/gdkx.h>

#include <clocale>
#include <cstdlib>

namespace {

// GDK opens GL at start to choose its X visual, which maps Mesa's whole GL stack (LLVM with
// it): over 50 MB that menus and message boxes never draw with. GDK reads its GL switch only
// while it starts, from the environment: it is set for that moment, unless the user set it, and
// taken away again so that no process started later inherits it.
class GlOffWhileStarting {
  public:
    GlOffWhileStarting() : set_(std::getenv(kName) == nullptr) {
        if (set_) {
            setenv(kName, "disable", 0);
        }
    }
    ~GlOffWhileStarting() {
        if (set_) {
            unsetenv(kName);
        }
    }
    GlOffWhileStarting(const GlOffWhileStarting&) = delete;
    GlOffWhileStarting& operator=(const GlOffWhileStarting&) = delete;

  private:
    static constexpr const char* kName = "GDK_GL";
    bool set_;
};

// Opens the display under X11 (XWayland on a Wayland session), where pointer grabs and screen
// coordinates work as the popup menu needs them.
int open_display() {
    static const bool opened = [] {
        gdk_set_allowed_backends("x11");
        // The layer keeps the process's locale; only GTK's own texts (the button labels) follow
        // the user's language.
        gtk_disable_setlocale();
        std::setlocale(LC_MESSAGES, "");
        GlOffWhileStarting no_gl;
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return opened ? 1 : 0;
}

void* x_display() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display)
                                                             : nullptr;
}

const NalvoGtkModule table = {
    .version = NALVO_GTK_MODULE_VERSION,
    .size = sizeof(NalvoGtkModule),
    .open_display = open_display,
    .x_display = x_display,
    .show_box = gtkmod::show_box,
    .close_box = gtkmod::close_box,
    .show_popup = gtkmod::show_popup,
    .update_item = gtkmod::update_item,
    .close_popup = gtkmod::close_popup,
    .measure_font = gtkmod::measure_font,
    .create_dialog = gtkmod::create_dialog,
    .dialog_frame_extents = gtkmod::dialog_frame_extents,
    .move_dialog = gtkmod::move_dialog,
    .show_dialog = gtkmod::show_dialog,
    .dialog_frame = gtkmod::dialog_frame,
    .destroy_dialog = gtkmod::destroy_dialog,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const NalvoGtkModule* nalvo_gtk_module(void) {
    return &table;
}
