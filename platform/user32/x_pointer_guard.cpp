// x_pointer_guard.cpp: XInput 2's pointer query, as GDK calls it, made safe on a dead connection.
// GDK frees the button mask of every query, answered or not; a query that fails (the X server
// has gone) leaves the mask unset, and GDK frees whatever the stack held there: the crash at a
// logout with the tray's GTK menu open. The program exports this definition, so GDK's calls come
// here; the mask starts out empty and the query itself is libXi's.
#include "x_connection.h"

#include <dlfcn.h>

namespace {

// Only the button state's layout is needed here; the rest is passed through.
struct ButtonState {
    int mask_len;
    unsigned char* mask;
};

using QueryPointer = int (*)(void*, int, unsigned long, unsigned long*, unsigned long*, double*,
                             double*, double*, double*, ButtonState*, void*, void*);

QueryPointer real_query() {
    // Note: never closed; libXi stays loaded as long as GDK uses it.
    static const QueryPointer real = [] {
        void* xi = dlopen("libXi.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return xi != nullptr ? reinterpret_cast<QueryPointer>(dlsym(xi, "XIQueryPointer"))
                             : nullptr;
    }();
    return real;
}

} // namespace

namespace user32 {

bool x_pointer_guard_ready() {
    return real_query() != nullptr;
}

} // namespace user32

extern "C" __attribute__((visibility("default"))) int
XIQueryPointer(void* display, int device, unsigned long window, unsigned long* root,
               unsigned long* child, double* root_x, double* root_y, double* win_x, double* win_y,
               ButtonState* buttons, void* modifiers, void* group) {
    if (buttons != nullptr) {
        buttons->mask_len = 0;
        buttons->mask = nullptr;
    }
    const QueryPointer real = real_query();
    return real != nullptr ? real(display, device, window, root, child, root_x, root_y, win_x,
                                  win_y, buttons, modifiers, group)
                           : 0;
}
