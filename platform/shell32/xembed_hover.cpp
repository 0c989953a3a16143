// xembed_hover.cpp: the hover delay of the XEmbed icon's tooltip, and its hold after a press.
//
// A press opens the menu, and the tip must not come back over it. Where the icon gets the
// pointer's real events, the menu's grab takes them away (the crossings it makes are no hover)
// and the pointer's leaving ends the hold. A tray that draws its icons on a surface of its own
// above them (Cinnamon's) passes its events on as events it sends: an entry with every press and
// release, all of them ordinary crossings, and no leaving after a click. There the hold ends once
// the pointer is seen off the icon, which is asked of the X server while the hold lasts.
#include "xembed_hover.h"

#include "user32/user32_private.h"

namespace shell32 {
namespace {

constexpr unsigned kHoverMs = 500;        // the usual delay before a tooltip shows
constexpr unsigned kPointerCheckMs = 250; // how often a passed-on press's hold looks

} // namespace

Hover::Hover(Display* display, std::function<void()> show, std::function<void()> hide)
    : display_(display), show_(std::move(show)), hide_(std::move(hide)) {}

Hover::~Hover() {
    stop_delay();
    stop_watching_pointer();
}

void Hover::entered(const XCrossingEvent& event) {
    // Crossings that a grab makes (the popup's, as it opens and closes) are no hover.
    if (event.mode == NotifyNormal && !held_) {
        start_delay();
    }
}

void Hover::left() {
    held_ = false;
    stop_watching_pointer();
    stop_delay();
    hide_();
}

void Hover::pressed(const XButtonEvent& event) {
    stop_delay();
    hide_();
    held_ = true;
    if (event.send_event && pointer_check_ == 0) {
        pointer_check_ = g_timeout_add(kPointerCheckMs, &Hover::on_pointer_check, this);
    }
}

void Hover::start_delay() {
    stop_delay();
    delay_ = g_timeout_add(kHoverMs, &Hover::on_delay, this);
}

void Hover::stop_delay() {
    if (delay_ != 0) {
        g_source_remove(delay_);
        delay_ = 0;
    }
}

void Hover::stop_watching_pointer() {
    if (pointer_check_ != 0) {
        g_source_remove(pointer_check_);
        pointer_check_ = 0;
    }
}

// Whether the pointer is inside the icon's window, by the window's place and size alone: over a
// tray's surface the pointer is on the icon without being in its window.
bool Hover::pointer_on_icon() const {
    Window root = None, child = None;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    XWindowAttributes icon{};
    if (!XQueryPointer(display_, icon_, &root, &child, &root_x, &root_y, &x, &y, &mask) ||
        !XGetWindowAttributes(display_, icon_, &icon)) {
        return false; // on another screen, or the window has gone
    }
    return x >= 0 && y >= 0 && x < icon.width && y < icon.height;
}

gboolean Hover::on_delay(gpointer self) {
    auto* hover = static_cast<Hover*>(self);
    hover->delay_ = 0;
    if (user32::x_display() != nullptr) {
        hover->show_();
    }
    return G_SOURCE_REMOVE;
}

gboolean Hover::on_pointer_check(gpointer self) {
    auto* hover = static_cast<Hover*>(self);
    // The server gone, or the pointer off the icon: the hold is over.
    if (user32::x_display() != nullptr && hover->icon_ != None && hover->pointer_on_icon()) {
        return G_SOURCE_CONTINUE;
    }
    hover->pointer_check_ = 0;
    hover->held_ = false;
    return G_SOURCE_REMOVE;
}

} // namespace shell32
