// gtk_loader.cpp: finds the GTK module beside the program binary and loads it once.
#include "gtk_loader.h"

#include "x_connection.h"

#include "core/core_private.h"

#include <dlfcn.h>
#include <glib.h>

#include <cstdlib>
#include <string>

namespace user32 {
namespace {

// The directory of the running binary.
std::string binary_dir() {
    const std::string path = core::program_path();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Note: the module is never unloaded, not even after a failed open_display: GTK registers types
// with GObject that can't be taken back.
const NalvoGtkModule* load() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    const std::string dir = binary_dir();
    if (dir.empty()) {
        return nullptr;
    }
    const std::string path = dir + "/" + NALVO_GTK_MODULE_FILE;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    auto entry = reinterpret_cast<NalvoGtkModuleEntry>(dlsym(library, NALVO_GTK_MODULE_ENTRY));
    const NalvoGtkModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->version != NALVO_GTK_MODULE_VERSION ||
        module->size < sizeof(NalvoGtkModule)) {
        return nullptr;
    }
    // GTK names its windows to the desktop by the program's name, as the tray does.
    if (g_get_prgname() == nullptr) {
        g_set_prgname(core::program_name().c_str());
    }
    if (module->open_display() == 0) {
        return nullptr;
    }
    // GDK put its Xlib handlers in place of the layer's, and would end the process with status 1
    // when the server goes away; the layer's policy goes back in, for its connection too.
    x_adopt_toolkit_display(static_cast<_XDisplay*>(module->x_display()));
    return module;
}

} // namespace

const NalvoGtkModule* gtk_module() {
    static const NalvoGtkModule* const module = load();
    return module;
}

} // namespace user32
