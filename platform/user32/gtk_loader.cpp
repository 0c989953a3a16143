// gtk_loader.cpp: finds the GTK module beside the program binary and loads it once.
#include "gtk_loader.h"

#include "x_connection.h"

#include "core/core_private.h"

#include <glib.h>

#include <cstdlib>
#include <string>

namespace user32 {
namespace {

// Note: the module is never unloaded, not even after a failed open_display: GTK registers types
// with GObject that can't be taken back.
const NalvoGtkModule* load() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    const auto* module =
        core::module_table<NalvoGtkModule>(core::beside_program(NALVO_GTK_MODULE_FILE),
                                           NALVO_GTK_MODULE_ENTRY, NALVO_GTK_MODULE_VERSION);
    if (module == nullptr) {
        return nullptr;
    }
    // GTK names its windows to the desktop by the program's name, as the tray does.
    if (g_get_prgname() == nullptr) {
        g_set_prgname(core::program_name().c_str());
    }
    x_toolkit_opening(true);
    const int opened = module->open_display();
    x_toolkit_opening(false);
    if (opened == 0) {
        return nullptr;
    }
    // GDK put its Xlib handlers in place of the layer's, and would end the process with status 1
    // when the server goes away; the layer's policy goes back in, for its connection too.
    x_adopt_toolkit_display(static_cast<_XDisplay*>(module->x_display()));
    return module;
}

// What the layer calls once the module's display has gone: each call does nothing, shows
// nothing and measures nothing.
const NalvoGtkModule kLost = {
    .version = NALVO_GTK_MODULE_VERSION,
    .size = sizeof(NalvoGtkModule),
    .open_display = [] { return 0; },
    .x_display = []() -> void* { return nullptr; },
    .show_box = [](const char*, const char*, int, int, int, NalvoGtkAnswered,
                   void*) -> NalvoGtkBox* { return nullptr; },
    .close_box = [](NalvoGtkBox*) {},
    .show_popup = [](const NalvoGtkMenuItem*, int, int, int, int, NalvoGtkMenuClosed,
                     void*) -> NalvoGtkPopup* { return nullptr; },
    .update_item = [](NalvoGtkPopup*, int, const NalvoGtkMenuItem*) {},
    .close_popup = [](NalvoGtkPopup*) {},
    .measure_font = [](const char*, int, int*, int*) { return 0; },
    .create_dialog = [](const NalvoGtkDialogForm*, NalvoGtkDialogCommand, NalvoGtkDialogClose,
                        void*) -> NalvoGtkDialog* { return nullptr; },
    .dialog_frame_extents =
        [](NalvoGtkDialog*, int extents[4]) {
            extents[0] = extents[1] = extents[2] = extents[3] = 0;
        },
    .move_dialog = [](NalvoGtkDialog*, int, int) {},
    .show_dialog = [](NalvoGtkDialog*, int) {},
    .dialog_frame = [](NalvoGtkDialog*, int*) { return 0; },
    .destroy_dialog = [](NalvoGtkDialog*) {},
};

bool lost = false;

} // namespace

const NalvoGtkModule* gtk_module() {
    static const NalvoGtkModule* const module = load();
    // Once lost, a module never loaded stays so; one that was loaded does nothing from now on.
    return lost && module != nullptr ? &kLost : module;
}

void gtk_module_lost() {
    lost = true;
}

} // namespace user32
