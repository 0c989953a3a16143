// x_session.h: a private X server (Xvfb) for one test process, and a second X connection that
// plays the user: finds the module's windows, types and clicks through XTest. Xlib stays out of
// this header: its macros (None, Bool) break other headers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace xtest {

using XWindow = unsigned long;

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class XSession {
  public:
    // Starts Xvfb on a free display number and points DISPLAY at it. It dies with the process.
    XSession();
    ~XSession();
    // Ends the X server as a logout does (SIGTERM) and waits until it has gone; the user's
    // connection is closed first.
    void end_server();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The mapped top-level windows that carry _NALVO_TEXT, and that text.
    std::vector<XWindow> named_windows();
    std::optional<std::string> text_of(XWindow window);
    std::string title_of(XWindow window);
    Geometry geometry_of(XWindow window);

    void key(const char* keysym);
    void move(int x, int y);
    void click(int x, int y, unsigned button = 1);
    void press(unsigned button, bool down);
    void close_window(XWindow window); // WM_DELETE_WINDOW, as a window manager's close button
    void focus(XWindow window);
    bool grab_pointer();
    void ungrab_pointer();

  private:
    int pid_ = -1;
    _XDisplay* display_ = nullptr;
};

// Runs GLib's default main context until done() or a few seconds (a bound against a hang only);
// true when done() came true.
bool run_until(const std::function<bool()>& done, int seconds = 8);
// Runs the main context for a short while, for "nothing happens" checks.
void settle(int ms = 300);

} // namespace xtest
