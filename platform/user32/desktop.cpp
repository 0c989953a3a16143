// desktop.cpp: which desktop user32 talks to, and the pointer hint a tray host leaves.
#include "desktop.h"

#include "host_menu.h"

#include <glib.h>

#include <optional>

namespace user32 {
namespace {

std::unique_ptr<Desktop>& current() {
    static std::unique_ptr<Desktop> d;
    return d;
}

struct Hint {
    POINT point{};
    gint64 when = 0;
};

std::optional<Hint>& hint() {
    static std::optional<Hint> h;
    return h;
}

} // namespace

Desktop& desktop() {
    if (!current()) {
        current() = make_real_desktop();
    }
    return *current();
}

void set_desktop(std::unique_ptr<Desktop> d) {
    current() = std::move(d);
}

void notify_menu_changed(Menu& menu, size_t index) {
    host_track_menu_changed(menu, index);
    if (current()) {
        current()->menu_changed(menu, index);
    }
}

void set_pointer_hint(POINT point) {
    hint() = Hint{point, g_get_monotonic_time()};
}

bool take_pointer_hint(POINT* point) {
    // A hint is good for the click that left it: the popup follows at once.
    constexpr gint64 kFreshFor = 2 * G_USEC_PER_SEC;
    if (hint() && g_get_monotonic_time() - hint()->when < kFreshFor) {
        *point = hint()->point;
        hint().reset();
        return true;
    }
    hint().reset();
    return false;
}

} // namespace user32
