// notifyicon_xembed.cpp: the tray icon as an XEmbed client of the system tray (the owner of the
// _NET_SYSTEM_TRAY_S<screen> selection): a small X window of our own that the tray docks, on the
// layer's X connection (user32's), whose events reach it on GLib's default main context.
#include "notifyicon_backend.h"
#include "tray_image.h"
#include "xembed_hover.h"
#include "xembed_tooltip.h"

#include "core/core_private.h"
#include "user32/user32_private.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace shell32 {
namespace {

constexpr long kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedMapped = 1; // XEMBED_MAPPED in _XEMBED_INFO's flags
constexpr int kIconSize = 16;

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// The system tray of the default screen: the owner of its selection, or None.
Window tray_owner(Display* display) {
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, atom(display, name.c_str()));
}

struct XImageFree {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

struct GcFree {
    Display* display;
    void operator()(GC gc) const { XFreeGC(display, gc); }
};

// A channel value (0-255) placed into a TrueColor mask.
unsigned long channel(unsigned value, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = __builtin_ctzl(mask);
    unsigned long max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
}

class XEmbedIcon : public TrayIcon {
  public:
    XEmbedIcon(Display* display, const TrayIconData& data, TrayClick click)
        : display_(display), data_(data), click_(std::move(click)), tooltip_(display),
          hover_(
              display, [this] { tooltip_.show(window_, data_.tip); }, [this] { tooltip_.hide(); }) {
    }

    ~XEmbedIcon() override {
        if (window_ == None) {
            return;
        }
        user32::x_forget(window_);
        if (lost()) {
            tooltip_.abandon();
            return;
        }
        Display* d = display_;
        XDestroyWindow(d, window_);
        if (colormap_ != None) {
            XFreeColormap(d, colormap_);
        }
        XFlush(d);
    }

    // Makes the window and asks the tray to dock it; false without a tray.
    bool dock() {
        Display* d = display_;
        Window manager = tray_owner(d);
        if (manager == None) {
            return false;
        }
        choose_visual(manager);
        XSetWindowAttributes attributes{};
        unsigned long mask = CWEventMask;
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                                ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;
        if (argb_) {
            // The tray composites us: transparent pixels are really transparent.
            colormap_ = XCreateColormap(d, root(), visual_, AllocNone);
            attributes.colormap = colormap_;
            attributes.background_pixel = 0;
            attributes.border_pixel = 0;
            mask |= CWColormap | CWBackPixel | CWBorderPixel;
        } else {
            // The tray's own background shows through where the icon's mask is set.
            attributes.background_pixmap = ParentRelative;
            mask |= CWBackPixmap;
        }
        window_ = XCreateWindow(d, root(), 0, 0, kIconSize, kIconSize, 0, depth_, InputOutput,
                                visual_, mask, &attributes);
        user32::x_watch(window_, [this](const XEvent& event) { handle(event); });
        hover_.watch(window_);

        long info[2] = {0, kXEmbedMapped}; // protocol version 0, mapped once docked
        Atom xembed_info = atom(d, "_XEMBED_INFO");
        XChangeProperty(d, window_, xembed_info, xembed_info, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(info), 2);
        XSizeHints hints{};
        hints.flags = PMinSize | PBaseSize;
        hints.min_width = hints.base_width = kIconSize;
        hints.min_height = hints.base_height = kIconSize;
        XSetWMNormalHints(d, window_, &hints);
        // Named as the program's other windows are, with its process, so that a tray can tell
        // whose icon it docks.
        set_program_class(d, window_);
        long pid = getpid();
        XChangeProperty(d, window_, atom(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0) {
            XChangeProperty(d, window_, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<unsigned char*>(host),
                            static_cast<int>(strnlen(host, sizeof host)));
        }
        set_name();

        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = manager;
        request.xclient.message_type = atom(d, "_NET_SYSTEM_TRAY_OPCODE");
        request.xclient.format = 32;
        request.xclient.data.l[0] = CurrentTime;
        request.xclient.data.l[1] = kRequestDock;
        request.xclient.data.l[2] = static_cast<long>(window_);
        XSendEvent(d, manager, False, NoEventMask, &request);
        XFlush(d);
        manager_ = manager;
        return true;
    }

    std::string host() const override {
        return "tray selection owned by " + core::hex_text(manager_);
    }

    void update(const TrayIconData& data) override {
        data_ = data;
        if (lost()) {
            return;
        }
        set_name();
        paint();
        tooltip_.retext(data_.tip);
        XFlush(display_);
    }

    void handle(const XEvent& event) {
        Display* d = display_;
        switch (event.type) {
            case Expose:
                if (event.xexpose.count == 0) {
                    paint();
                }
                break;
            case ConfigureNotify:
                width_ = event.xconfigure.width;
                height_ = event.xconfigure.height;
                paint();
                break;
            case ReparentNotify:
                // Back on the root: the tray has gone. Like the platform's taskbar, a new one
                // does not get the icon back; it just must not show as a stray window.
                if (event.xreparent.parent == root()) {
                    XUnmapWindow(d, window_);
                }
                break;
            case EnterNotify:
                hover_.entered(event.xcrossing);
                break;
            case LeaveNotify:
                hover_.left();
                break;
            case ButtonPress:
                hover_.pressed(event.xbutton);
                // Give up the press's implicit grab, so the popup it opens can take the pointer.
                XUngrabPointer(d, event.xbutton.time);
                if (event.xbutton.button == Button1) {
                    click_(WM_LBUTTONDOWN);
                } else if (event.xbutton.button == Button3) {
                    click_(WM_RBUTTONDOWN);
                }
                break;
            case ButtonRelease:
                if (event.xbutton.button == Button1) {
                    click_(WM_LBUTTONUP);
                } else if (event.xbutton.button == Button3) {
                    click_(WM_RBUTTONUP);
                }
                break;
            default:
                break;
        }
        XFlush(d);
    }

  private:
    // The server has gone: nothing of ours is left on it to take down or draw.
    static bool lost() { return user32::x_display() == nullptr; }

    Window root() const { return RootWindow(display_, DefaultScreen(display_)); }

    // A 32-bit visual when the tray names one (_NET_SYSTEM_TRAY_VISUAL), else the screen's own.
    void choose_visual(Window manager) {
        Display* d = display_;
        int screen = DefaultScreen(d);
        visual_ = DefaultVisual(d, screen);
        depth_ = DefaultDepth(d, screen);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(d, manager, atom(d, "_NET_SYSTEM_TRAY_VISUAL"), 0, 1, False,
                               XA_VISUALID, &type, &format, &count, &after, &value) != Success) {
            return;
        }
        std::unique_ptr<unsigned char, int (*)(void*)> owned(value, XFree);
        if (type != XA_VISUALID || format != 32 || count != 1) {
            return;
        }
        XVisualInfo wanted{};
        wanted.visualid = *reinterpret_cast<unsigned long*>(value);
        int found = 0;
        std::unique_ptr<XVisualInfo, int (*)(void*)> info(
            XGetVisualInfo(d, VisualIDMask, &wanted, &found), XFree);
        if (info && found > 0 && info->depth == 32 && info->c_class == TrueColor) {
            visual_ = info->visual;
            depth_ = 32;
            argb_ = true;
        }
    }

    // The tip names the window, as it names the icon to the user; the program's name until the
    // tip is set. WM_NAME in the form it allows (STRING or COMPOUND_TEXT), _NET_WM_NAME in UTF-8.
    void set_name() {
        Display* d = display_;
        std::string name = data_.tip.empty() ? core::kAppName : data_.tip;
        XChangeProperty(d, window_, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                        static_cast<int>(name.size()));
        char* list[] = {name.data()};
        XTextProperty text{};
        if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &text) >= Success) {
            XSetWMName(d, window_, &text);
            XFree(text.value);
        }
    }

    // The nearest of the icon's images, scaled smoothly to the slot the tray gives.
    void paint() {
        if (lost() || window_ == None) {
            return;
        }
        Display* d = display_;
        XClearWindow(d, window_);
        int size = std::min(width_, height_);
        const user32::IconImage* nearest = nearest_image(data_, size);
        if (nearest == nullptr || size <= 0) {
            return;
        }
        const user32::IconImage source = scale_smoothly(*nearest, size, size);
        int left = (width_ - size) / 2;
        int top = (height_ - size) / 2;
        std::unique_ptr<XImage, XImageFree> image(
            XCreateImage(d, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(size), static_cast<unsigned>(size), 32, 0));
        if (!image) {
            return;
        }
        image->data = static_cast<char*>(std::calloc(
            static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(size), 1));
        int mask_stride = (size + 7) / 8;
        std::vector<char> mask(static_cast<std::size_t>(mask_stride) * size, 0);
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                std::uint32_t argb = source.argb[static_cast<std::size_t>(y) * size + x];
                unsigned a = argb >> 24;
                unsigned r = (argb >> 16) & 0xFF;
                unsigned g = (argb >> 8) & 0xFF;
                unsigned b = argb & 0xFF;
                if (argb_) {
                    r = r * a / 255; // the compositor takes premultiplied pixels
                    g = g * a / 255;
                    b = b * a / 255;
                }
                unsigned long pixel = channel(r, visual_->red_mask) |
                                      channel(g, visual_->green_mask) |
                                      channel(b, visual_->blue_mask);
                if (argb_) {
                    pixel |= static_cast<unsigned long>(a) << 24;
                }
                XPutPixel(image.get(), x, y, pixel);
                if (a >= 0x80) {
                    mask[static_cast<std::size_t>(y * mask_stride + x / 8)] |=
                        static_cast<char>(1 << (x % 8));
                }
            }
        }
        // A context for this paint alone: one kept would be left behind when the server goes.
        std::unique_ptr<std::remove_pointer_t<GC>, GcFree> gc(XCreateGC(d, window_, 0, nullptr),
                                                              GcFree{d});
        Pixmap clip = None;
        if (!argb_) {
            clip = XCreateBitmapFromData(d, window_, mask.data(), static_cast<unsigned>(size),
                                         static_cast<unsigned>(size));
            XSetClipMask(d, gc.get(), clip);
            XSetClipOrigin(d, gc.get(), left, top);
        }
        XPutImage(d, window_, gc.get(), image.get(), 0, 0, left, top, static_cast<unsigned>(size),
                  static_cast<unsigned>(size));
        if (clip != None) {
            XFreePixmap(d, clip);
        }
    }

    Display* display_;
    TrayIconData data_;
    TrayClick click_;
    Window window_ = None;
    Window manager_ = None; // the tray that docked us
    Colormap colormap_ = None;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    bool argb_ = false;
    int width_ = kIconSize;
    int height_ = kIconSize;
    Tooltip tooltip_;
    Hover hover_; // after the tooltip: its timeouts go first
};

class XEmbedTray : public Tray {
  public:
    std::unique_ptr<TrayIcon> add(const TrayIconData& data, TrayClick click) override {
        // The layer's connection; null without a display, and once the server has gone.
        Display* display = user32::x_display();
        if (display == nullptr) {
            return nullptr;
        }
        auto icon = std::make_unique<XEmbedIcon>(display, data, std::move(click));
        if (!icon->dock()) {
            return nullptr;
        }
        return icon;
    }
};

} // namespace

std::unique_ptr<Tray> make_xembed_tray() {
    return std::make_unique<XEmbedTray>();
}

} // namespace shell32
