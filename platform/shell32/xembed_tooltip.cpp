// xembed_tooltip.cpp: the XEmbed icon's tooltip window, its text drawn with Xft in a font that
// has Japanese (fontconfig's choice for the language).
#include "xembed_tooltip.h"
#include "xft_loader.h"

#include "core/core_private.h"
#include "user32/user32_private.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cctype>

namespace shell32 {
namespace {

constexpr int kPadX = 6;
constexpr int kPadY = 4;
constexpr int kGap = 4; // between the icon and the tooltip
constexpr const char* kFont = "sans-serif:lang=ja:size=9";

// Widens 8-bit channels to the 16 bits XRender takes: times 257 repeats the byte, so 0x1E becomes
// 0x1E1E and 0xFF becomes 0xFFFF. Alpha is fully opaque.
XRenderColor render_color(unsigned short r, unsigned short g, unsigned short b) {
    return XRenderColor{static_cast<unsigned short>(r * 257), static_cast<unsigned short>(g * 257),
                        static_cast<unsigned short>(b * 257), 0xFFFF};
}

} // namespace

void set_program_class(Display* display, Window window) {
    std::string instance = core::program_name();
    std::string klass = instance;
    if (!klass.empty()) {
        // Through unsigned char, because toupper is undefined for the negative values a plain char
        // can hold.
        klass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(klass[0])));
    }
    XClassHint class_hint{instance.data(), klass.data()};
    XSetClassHint(display, window, &class_hint);
}

// What Xft made for the tooltip. A null pointer or a false has_ink marks a part as not held, and
// the destructor skips it; a half-made set and abandon() both rely on that.
struct Tooltip::Resources {
    Display* display = nullptr;
    XftFont* font = nullptr;
    XftDraw* draw = nullptr;
    XftColor ink{};
    bool has_ink = false;
    int width = 0;
    int height = 0;

    ~Resources() {
        if (draw != nullptr) {
            xft()->draw_destroy(draw);
        }
        int screen = DefaultScreen(display);
        if (has_ink) {
            // Takes the same visual and colormap the colour was allocated with in show().
            xft()->color_free(display, DefaultVisual(display, screen),
                              DefaultColormap(display, screen), &ink);
        }
        if (font != nullptr) {
            xft()->font_close(display, font);
        }
    }
};

Tooltip::Tooltip(Display* display) : display_(display) {}

Tooltip::~Tooltip() {
    if (window_ == None || user32::x_display() == nullptr) {
        abandon();
        return;
    }
    // The watcher's handler captures this, so it goes before anything it would use.
    user32::x_forget(window_);
    // Before the window is destroyed, since the XftDraw is bound to it.
    resources_.reset();
    XDestroyWindow(display_, window_);
    XFlush(display_);
}

void Tooltip::abandon() {
    if (window_ != None) {
        user32::x_forget(window_);
    }
    // Xft's objects live on the server too; with it gone only our memory is left to free.
    if (resources_) {
        // Emptied first so that the destructor of Resources makes no Xft call on the lost
        // connection.
        resources_->draw = nullptr;
        resources_->font = nullptr;
        resources_->has_ink = false;
        resources_.reset();
    }
    window_ = None;
    shown_ = false;
}

// Also the way a changed text gets in, through retext(). The font, colour and window are made once
// and kept across hide(), so a later show only lays out, maps and paints.
void Tooltip::show(Window anchor, const std::string& text) {
    anchor_ = anchor;
    text_ = text;
    if (text_.empty()) {
        hide();
        return;
    }
    Display* d = display_;
    int screen = DefaultScreen(d);
    if (!resources_) {
        if (xft() == nullptr) {
            return;
        }
        auto made = std::make_unique<Resources>();
        // Set before the font is opened: if that fails, made is destroyed on return and its
        // destructor reads display.
        made->display = d;
        made->font = xft()->font_open_name(d, screen, kFont);
        if (made->font == nullptr) {
            return;
        }
        XRenderColor ink = render_color(0x1E, 0x1E, 0x1E);
        // Without the colour the tip still comes up, but paint() leaves it blank.
        made->has_ink =
            xft()->color_alloc_value(d, DefaultVisual(d, screen), DefaultColormap(d, screen), &ink,
                                     &made->ink) != False;
        resources_ = std::move(made);
    }
    if (window_ == None) {
        XSetWindowAttributes attributes{};
        // Keeps the window manager from placing or decorating the window.
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.background_pixel = 0xF5F5F0; // a pale paper, the screen's TrueColor order
        attributes.border_pixel = 0x767676;
        attributes.event_mask = ExposureMask;
        // A placeholder size of 1 x 1, as layout() sets the real one before the window is mapped.
        // The border of 1 is what layout() allows for in its outer sizes.
        window_ = XCreateWindow(
            d, RootWindow(d, screen), 0, 0, 1, 1, 1, CopyFromParent, InputOutput, CopyFromParent,
            CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWBorderPixel | CWEventMask,
            &attributes);
        Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        Atom tooltip = XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
        XChangeProperty(d, window_, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&tooltip), 1);
        set_program_class(d, window_);
        // Made here rather than with the font because it needs the window to draw on.
        resources_->draw =
            xft()->draw_create(d, window_, DefaultVisual(d, screen), DefaultColormap(d, screen));
        user32::x_watch(window_, [this](const XEvent& event) {
            // Exposures come in series; count is 0 on the last, so one repaint serves them all.
            if (event.type == Expose && event.xexpose.count == 0) {
                paint();
            }
        });
    }
    // Placed before mapping, so the tip doesn't flash up at its old spot.
    layout();
    XMapRaised(d, window_);
    // Must precede paint(), which draws nothing while this is false.
    shown_ = true;
    // Needed besides the Expose handler: a new text of the same size on a window already up may
    // bring no exposure.
    paint();
    XFlush(d);
}

void Tooltip::retext(const std::string& text) {
    if (!shown_ || text == text_) {
        // Kept even while hidden, though the next show() brings its own text. An unchanged text
        // returns here too, which saves a redraw.
        text_ = text;
        return;
    }
    show(anchor_, text);
}

void Tooltip::hide() {
    if (shown_ && window_ != None && user32::x_display() != nullptr) {
        XUnmapWindow(display_, window_);
        XFlush(display_);
    }
    shown_ = false;
}

// Sizes the window to its text and places it by the anchor, inside the screen.
void Tooltip::layout() {
    Display* d = display_;
    XGlyphInfo extents{};
    xft()->text_extents_utf8(d, resources_->font, reinterpret_cast<const FcChar8*>(text_.data()),
                             static_cast<int>(text_.size()), &extents);
    // xOff is the text's advance, not the extent of its ink. An advance of 80 gives a width of 80
    // + 12 = 92.
    const int width = extents.xOff + 2 * kPadX;
    // From the font rather than the text's own extents, so the height is the same for every tip.
    const int height = resources_->font->ascent + resources_->font->descent + 2 * kPadY;
    resources_->width = width;
    resources_->height = height;

    int screen = DefaultScreen(d);
    const int screen_width = DisplayWidth(d, screen);
    const int screen_height = DisplayHeight(d, screen);
    int ax = 0;
    int ay = 0;
    Window child = None;
    Window root = None;
    int gx = 0;
    int gy = 0;
    unsigned aw = 0;
    unsigned ah = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(d, anchor_, &root, &gx, &gy, &aw, &ah, &border, &depth);
    // XGetGeometry gives a position relative to the parent, which for an embedded icon need not be
    // the root, so the root position is asked for separately.
    XTranslateCoordinates(d, anchor_, RootWindow(d, screen), 0, 0, &ax, &ay, &child);
    // X sizes leave out the border: one pixel on each side.
    const int outer_width = width + 2;
    const int outer_height = height + 2;
    int x = ax + static_cast<int>(aw) / 2 - outer_width / 2;
    // On a screen 1080 high, an icon 24 high at 0 has its middle at 12 and the tip goes to 0 + 24
    // + 4 = 28. At 1056 an outer height of 24 puts it at 1056 - 4 - 24 = 1028.
    int y = ay + static_cast<int>(ah) / 2 < screen_height / 2 ? ay + static_cast<int>(ah) + kGap
                                                              : ay - kGap - outer_height;
    // The inner max keeps the upper bound from going below 0, which clamp doesn't allow; a tip
    // wider than the screen starts at its left edge.
    x = std::clamp(x, 0, std::max(0, screen_width - outer_width));
    y = std::clamp(y, 0, std::max(0, screen_height - outer_height));
    XMoveResizeWindow(d, window_, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    // What it shows, for tools that read windows rather than pixels (the module's windows name
    // theirs the same way).
    Atom text = XInternAtom(d, "_NALVO_TEXT", False);
    XChangeProperty(d, window_, text, XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text_.data()),
                    static_cast<int>(text_.size()));
}

void Tooltip::paint() {
    if (!shown_ || !resources_ || resources_->draw == nullptr || !resources_->has_ink ||
        user32::x_display() == nullptr) {
        return;
    }
    // Wipes the previous text with the background colour, as drawing a string leaves the pixels
    // around its glyphs alone.
    XClearWindow(display_, window_);
    // Xft places text by its baseline, hence the ascent added to the top padding.
    xft()->draw_string_utf8(resources_->draw, &resources_->ink, resources_->font, kPadX,
                            kPadY + resources_->font->ascent,
                            reinterpret_cast<const FcChar8*>(text_.data()),
                            static_cast<int>(text_.size()));
    XFlush(display_);
}

} // namespace shell32
