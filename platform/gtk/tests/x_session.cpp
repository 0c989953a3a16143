// x_session.cpp: the private X server and the user's X connection of the GTK tests.
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace xtest {

// Forks a child that becomes Xvfb and learns the display number through a pipe, so runs side by
// side don't need a fixed number. Throws if the pipe, the server or the connection fails.
XSession::XSession() {
    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // The server goes when the test does, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, the death signal would not come any more; the
        // changed parent pid shows that case.
        if (getppid() != parent) {
            _exit(1);
        }
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // With -displayfd, Xvfb picks a free display and writes its number and a newline to the
        // pipe once it is ready. With -noreset it keeps its state when the last client leaves.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the parent would hold the write end itself, and the read below would wait
    // forever if Xvfb failed to start.
    close(fds[1]);
    std::string number;
    char c;
    // Reading "99" and a newline gives ":99" below. End of file before any digit leaves the number
    // empty, which is reported as a failed start.
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    const std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    display_ = XOpenDisplay(name.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open " + name);
    }
}

XSession::~XSession() {
    end_server();
}

// Can be called twice: the display and pid are reset, so the destructor does nothing more after an
// explicit call.
void XSession::end_server() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting also reaps the child, so no zombie stays behind.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::optional<std::string> XSession::text_of(XWindow window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display_, "_NALVO_TEXT", False);
    // A window without the property still gives Success but null data, hence the second test. A
    // property that is there but empty gives an empty string, not nullopt. The length counts
    // 32-bit units, so up to 256 KiB are read.
    if (XGetWindowProperty(display_, window, property, 0, 65536, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<char*>(data), count);
    XFree(data);
    return text;
}

std::string XSession::title_of(XWindow window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display_, "_NET_WM_NAME", False);
    if (XGetWindowProperty(display_, window, property, 0, 65536, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr) {
        // A missing title and an empty one look the same to the caller.
        return {};
    }
    std::string text(reinterpret_cast<char*>(data), count);
    XFree(data);
    return text;
}

// Looks at the root's direct children, which suffices while no window manager wraps toplevels in
// frames. Unmapped windows and those without _NALVO_TEXT are left out.
std::vector<XWindow> XSession::named_windows() {
    XSync(display_, False);
    std::vector<XWindow> out;
    ::Window root, parent;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        return out;
    }
    for (unsigned int i = 0; i < count; i++) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable && text_of(children[i])) {
            out.push_back(children[i]);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return out;
}

Geometry XSession::geometry_of(XWindow window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    ::Window child;
    // A window's own x and y are relative to its parent, so its corner is translated to root
    // coordinates.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

// Sends the bare key with no modifiers, so a keysym that needs Shift would arrive as the unshifted
// one.
void XSession::key(const char* keysym) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

void XSession::move(int x, int y) {
    XTestFakeMotionEvent(display_, 0, x, y, CurrentTime);
    XSync(display_, False);
}

void XSession::press(unsigned button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XSync(display_, False);
}

void XSession::click(int x, int y, unsigned button) {
    move(x, y);
    settle(100); // the menu item under the pointer lights up first
    press(button, true);
    press(button, false);
}

// Asks the window's client to close and leaves the decision to it, so a box may ignore the
// request.
void XSession::close_window(XWindow window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

// The window must be viewable, or the server answers with an error; call it once the window has
// shown.
void XSession::focus(XWindow window) {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
}

// Returns false if another client already holds the pointer. While this grab lasts, other clients'
// attempts are refused.
bool XSession::grab_pointer() {
    const int status = XGrabPointer(display_, DefaultRootWindow(display_), False,
                                    ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    XSync(display_, False);
    return status == GrabSuccess;
}

void XSession::ungrab_pointer() {
    XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
}

// The module runs on this thread's main loop, so waiting has to keep that loop turning. The
// condition is tested before the clock, and the 5 ms sleep happens just when no event was ready.
bool run_until(const std::function<bool()>& done, int seconds) {
    const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > end) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            g_usleep(5000);
        }
    }
    return true;
}

// Runs for the full time whatever happens: 300 ms becomes 300000 microseconds on GLib's monotonic
// clock.
void settle(int ms) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) {
        if (!g_main_context_iteration(nullptr, FALSE)) {
            g_usleep(5000);
        }
    }
}

} // namespace xtest
