// xembed_tooltip.h: the XEmbed icon's own tooltip, as every toolkit's status icon draws one: a
// small override-redirect window by the icon with the tip's text, drawn with Xft (no toolkit).
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace shell32 {

// WM_CLASS of a window of ours, as GTK names the program's other windows: the program's name, and
// the same capitalised for the class.
void set_program_class(Display* display, Window window);

class Tooltip {
  public:
    explicit Tooltip(Display* display);
    ~Tooltip();
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    // Shows text (UTF-8) beside the window anchor: below it when it sits in the screen's upper
    // half, above it otherwise. An empty text shows nothing.
    void show(Window anchor, const std::string& text);
    // The text changed while it shows.
    void retext(const std::string& text);
    void hide();
    bool shown() const { return shown_; }
    // The server has gone: forget what was on it without touching it.
    void abandon();

  private:
    struct Resources;
    void layout();
    void paint();

    Display* display_;
    std::unique_ptr<Resources> resources_; // made on first show: a process that is never hovered
                                           // loads no font
    Window window_ = None;
    Window anchor_ = None;
    std::string text_;
    bool shown_ = false;
};

} // namespace shell32
