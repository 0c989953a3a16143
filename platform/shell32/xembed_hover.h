// xembed_hover.h: when the XEmbed icon's tooltip shows: once the pointer has rested on the icon
// for the hover delay, and never again after a press until the pointer has left the icon.
#pragma once

#include <X11/Xlib.h>

#include <glib.h>

#include <functional>

namespace shell32 {

class Hover {
  public:
    // show() puts the tip up; hide() takes it down.
    Hover(Display* display, std::function<void()> show, std::function<void()> hide);
    ~Hover();
    Hover(const Hover&) = delete;
    Hover& operator=(const Hover&) = delete;

    // The icon's window, once it has one.
    void watch(Window icon) { icon_ = icon; }
    void entered(const XCrossingEvent& event);
    void left();
    void pressed(const XButtonEvent& event);

  private:
    void start_delay();
    void stop_delay();
    void stop_watching_pointer();
    bool pointer_on_icon() const;
    static gboolean on_delay(gpointer self);
    static gboolean on_pointer_check(gpointer self);

    Display* display_;
    std::function<void()> show_;
    std::function<void()> hide_;
    Window icon_ = None;
    guint delay_ = 0;         // the hover delay's timeout
    bool held_ = false;       // pressed, and the pointer has not left the icon since
    guint pointer_check_ = 0; // while held by a press a tray passed on: the pointer's whereabouts
};

} // namespace shell32
