// dialog.cpp: dialogs laid out by the layer, in pixels: a GTK window of fixed size holding an icon,
// texts and push buttons at their places, in the template's font. The window manager is asked
// for its frame before the dialog shows, so the layer can place the frame.
#include "module.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kIdCancel = 2; // IDCANCEL

struct Text {
    std::string text;
    int wrap = 0;
};

} // namespace

// The module's handle of a dialog. The window owns it: it goes when the window is finalized.
struct NalvoGtkDialog {
    GtkWidget* window = nullptr;
    PangoFontDescription* font = nullptr;
    std::vector<std::unique_ptr<Text>> texts;
    std::vector<cairo_surface_t*> icons;
    std::vector<std::pair<int, GtkWidget*>> buttons;
    int default_id = 0;
    int extents[4] = {0, 0, 0, 0};
    NalvoGtkDialogCommand command = nullptr;
    NalvoGtkDialogClose close = nullptr;
    void* context = nullptr;
    bool destroyed = false;
    bool on_screen = false; // mapped by the window manager, in its frame

    ~NalvoGtkDialog() {
        for (cairo_surface_t* icon : icons) {
            cairo_surface_destroy(icon);
        }
        pango_font_description_free(font);
    }
};

namespace gtkmod {
namespace {

constexpr const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// How long the window manager gets to tell the frame's extents; one that supports the request
// answers at once.
constexpr gint64 kExtentsWaitUs = G_USEC_PER_SEC;

void free_dialog(gpointer dialog) {
    delete static_cast<NalvoGtkDialog*>(dialog);
}

PangoFontDescription* font_of(const char* family, int pixels) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family != nullptr ? family : "");
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    return font;
}

// ARGB32 pixels as a cairo surface, whose alpha is premultiplied.
cairo_surface_t* icon_surface(const unsigned* argb, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; y++) {
        auto* row = reinterpret_cast<guint32*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; x++) {
            const guint32 p = argb[static_cast<size_t>(y) * width + x];
            const guint32 a = p >> 24;
            auto channel = [a](guint32 c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (channel((p >> 16) & 0xFF) << 16) |
                     (channel((p >> 8) & 0xFF) << 8) | channel(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

gboolean draw_icon(GtkWidget*, cairo_t* cr, gpointer surface) {
    cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(surface), 0, 0);
    cairo_paint(cr);
    return FALSE;
}

// A static text: left-aligned from the control's corner, its lines broken at words past the
// control's width, clipped by the widget's allocation (the dialog's edge).
gboolean draw_text(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* text = static_cast<Text*>(data);
    auto* dialog =
        static_cast<NalvoGtkDialog*>(g_object_get_data(G_OBJECT(widget), "nalvo-dialog"));
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, text->text.c_str());
    pango_layout_set_font_description(layout, dialog->font);
    pango_layout_set_width(layout, text->wrap * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    GdkRGBA color;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget),
                                gtk_widget_get_state_flags(widget), &color);
    gdk_cairo_set_source_rgba(cr, &color);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return FALSE;
}

void on_clicked(GtkButton* button, gpointer data) {
    auto* dialog = static_cast<NalvoGtkDialog*>(data);
    for (const auto& [id, widget] : dialog->buttons) {
        if (widget == GTK_WIDGET(button) && !dialog->destroyed) {
            dialog->command(dialog->context, id);
        }
    }
}

// Enter gives the default button's command (the focused push button's, when one has it), and
// Escape IDCANCEL, as the platform's dialog keys do.
gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer data) {
    auto* dialog = static_cast<NalvoGtkDialog*>(data);
    if ((event->state & gtk_accelerator_get_default_mod_mask()) != 0 || dialog->destroyed) {
        return FALSE;
    }
    switch (event->keyval) {
        case GDK_KEY_Escape:
            dialog->command(dialog->context, kIdCancel);
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: {
            int id = dialog->default_id;
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
            for (const auto& [button_id, widget] : dialog->buttons) {
                if (widget == focus) {
                    id = button_id;
                }
            }
            if (id != 0) {
                dialog->command(dialog->context, id);
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<NalvoGtkDialog*>(data)->on_screen = true;
    return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* dialog = static_cast<NalvoGtkDialog*>(data);
    if (!dialog->destroyed) {
        dialog->close(dialog->context);
    }
    return TRUE; // the layer takes the dialog down
}

// The platform's push button is as large as its template says; GTK's theme would make it taller.
void fit_button(GtkWidget* button) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "button { min-height: 0; min-width: 0; padding: 0 2px; }",
                                    -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

GtkWidget* make_control(NalvoGtkDialog* dialog, const NalvoGtkControl& c) {
    const int width = c.width > 0 ? c.width : 0;
    const int height = c.height > 0 ? c.height : 0;
    GtkWidget* widget = nullptr;
    switch (c.kind) {
        case NALVO_GTK_CONTROL_ICON:
            widget = gtk_drawing_area_new();
            if (c.argb != nullptr && c.icon_width > 0 && c.icon_height > 0) {
                cairo_surface_t* surface = icon_surface(c.argb, c.icon_width, c.icon_height);
                dialog->icons.push_back(surface);
                g_signal_connect(widget, "draw", G_CALLBACK(draw_icon), surface);
            }
            break;
        case NALVO_GTK_CONTROL_TEXT: {
            widget = gtk_drawing_area_new();
            auto text = std::make_unique<Text>(Text{c.text != nullptr ? c.text : "", c.wrap});
            g_object_set_data(G_OBJECT(widget), "nalvo-dialog", dialog);
            g_signal_connect(widget, "draw", G_CALLBACK(draw_text), text.get());
            dialog->texts.push_back(std::move(text));
            break;
        }
        case NALVO_GTK_CONTROL_BUTTON: {
            widget = gtk_button_new_with_label(c.text != nullptr ? c.text : "");
            GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
            PangoAttrList* attributes = pango_attr_list_new();
            pango_attr_list_insert(attributes, pango_attr_font_desc_new(dialog->font));
            gtk_label_set_attributes(GTK_LABEL(label), attributes);
            pango_attr_list_unref(attributes);
            fit_button(widget);
            if (c.is_default) {
                dialog->default_id = c.id;
                gtk_widget_set_can_default(widget, TRUE);
            }
            dialog->buttons.emplace_back(c.id, widget);
            g_signal_connect(widget, "clicked", G_CALLBACK(on_clicked), dialog);
            break;
        }
        default:
            return nullptr;
    }
    gtk_widget_set_size_request(widget, width, height);
    return widget;
}

// The 32-bit values of a window's property of the type; empty when it has none.
std::vector<long> property(Display* display, Window window, const char* name, Atom kind) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, kind,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32) {
            // Xlib hands 32-bit values as longs.
            const auto* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + count);
        }
        XFree(data);
    }
    return values;
}

bool supports(Display* display, Atom feature) {
    for (long atom : property(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM)) {
        if (static_cast<Atom>(atom) == feature) {
            return true;
        }
    }
    return false;
}

bool read_extents(Display* display, Window window, int extents[4]) {
    const std::vector<long> v = property(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (v.size() != 4) {
        return false;
    }
    // The property is left, right, top, bottom; the table's order is left, top, right, bottom.
    extents[0] = static_cast<int>(v[0]);
    extents[1] = static_cast<int>(v[2]);
    extents[2] = static_cast<int>(v[1]);
    extents[3] = static_cast<int>(v[3]);
    return true;
}

// _NET_REQUEST_FRAME_EXTENTS: a window manager that supports it sets _NET_FRAME_EXTENTS on the
// window that is not yet mapped, with the frame it will get.
void ask_frame_extents(NalvoGtkDialog* dialog) {
    GdkWindow* gdk_window = gtk_widget_get_window(dialog->window);
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) {
        return;
    }
    // The frame depends on the size hints (a window of fixed size gets no resize handle), which
    // GTK would only set when the window shows: they are set now, as GTK will set them.
    GtkRequisition size;
    gtk_widget_get_preferred_size(dialog->window, nullptr, &size);
    GdkGeometry geometry{};
    geometry.min_width = geometry.max_width = size.width;
    geometry.min_height = geometry.max_height = size.height;
    gdk_window_set_geometry_hints(
        gdk_window, &geometry, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    const Window window = GDK_WINDOW_XID(gdk_window);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    if (!supports(display, request)) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    const gint64 deadline = g_get_monotonic_time() + kExtentsWaitUs;
    while (!read_extents(display, window, dialog->extents) && g_get_monotonic_time() < deadline) {
        g_usleep(5000);
    }
}

} // namespace

int measure_font(const char* family, int pixels, int* letters_width, int* height) {
    if (letters_width == nullptr || height == nullptr || pixels <= 0) {
        return 0;
    }
    PangoContext* context = gdk_pango_context_get();
    if (context == nullptr) {
        return 0;
    }
    PangoFontDescription* font = font_of(family, pixels);
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, kLetters, -1);
    int width = 0;
    int line_height = 0;
    pango_layout_get_size(layout, &width, &line_height);
    *letters_width = PANGO_PIXELS_CEIL(width);
    // The line's height as the platform's text metrics give it: the font's ascent and descent,
    // each rounded to whole pixels from the unhinted metrics (hinting rounds each one up).
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
    *height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics)) +
              PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
    return *letters_width > 0 && *height > 0 ? 1 : 0;
}

NalvoGtkDialog* create_dialog(const NalvoGtkDialogForm* form, NalvoGtkDialogCommand command,
                              NalvoGtkDialogClose close, void* context) {
    if (form == nullptr || command == nullptr || close == nullptr || form->width <= 0 ||
        form->height <= 0) {
        return nullptr;
    }
    auto owned = std::make_unique<NalvoGtkDialog>();
    NalvoGtkDialog* dialog = owned.get();
    dialog->command = command;
    dialog->close = close;
    dialog->context = context;
    dialog->font = font_of(form->family, form->pixels);
    dialog->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data_full(G_OBJECT(dialog->window), "nalvo-dialog", owned.release(), free_dialog);
    GtkWindow* window = GTK_WINDOW(dialog->window);
    gtk_window_set_title(window, form->caption != nullptr ? form->caption : "");
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_deletable(window, form->close_box ? TRUE : FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_gravity(window, GDK_GRAVITY_NORTH_WEST);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, form->width, form->height);
    gtk_container_add(GTK_CONTAINER(window), fixed);
    std::string shown;
    for (int i = 0; i < form->count; i++) {
        const NalvoGtkControl& c = form->controls[i];
        if (GtkWidget* widget = make_control(dialog, c)) {
            gtk_fixed_put(GTK_FIXED(fixed), widget, c.x, c.y);
            if (c.kind != NALVO_GTK_CONTROL_ICON && c.text != nullptr && *c.text != '\0') {
                shown += (shown.empty() ? "" : "\n") + std::string(c.text);
            }
        }
    }
    for (const auto& [id, widget] : dialog->buttons) {
        if (id == dialog->default_id) {
            gtk_window_set_default(window, widget);
        }
    }
    g_signal_connect(dialog->window, "key-press-event", G_CALLBACK(on_key), dialog);
    g_signal_connect(dialog->window, "delete-event", G_CALLBACK(on_delete), dialog);
    g_signal_connect(dialog->window, "map-event", G_CALLBACK(on_map), dialog);
    set_window_text(dialog->window, shown);
    gtk_widget_show_all(fixed);
    gtk_widget_realize(dialog->window);
    // A modal frame: a caption with the close box (when the template has a system menu) and no
    // buttons to minimise or maximise.
    GdkWindow* gdk_window = gtk_widget_get_window(dialog->window);
    gdk_window_set_decorations(
        gdk_window,
        static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
    gdk_window_set_functions(gdk_window,
                             static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
    ask_frame_extents(dialog);
    return dialog;
}

void dialog_frame_extents(NalvoGtkDialog* dialog, int extents[4]) {
    for (int i = 0; i < 4; i++) {
        extents[i] = dialog != nullptr ? dialog->extents[i] : 0;
    }
}

void move_dialog(NalvoGtkDialog* dialog, int x, int y) {
    if (dialog != nullptr) {
        gtk_window_move(GTK_WINDOW(dialog->window), x, y);
    }
}

void show_dialog(NalvoGtkDialog* dialog, int focus_id) {
    if (dialog == nullptr) {
        return;
    }
    gtk_widget_show(dialog->window);
    for (const auto& [id, widget] : dialog->buttons) {
        if (id == focus_id) {
            gtk_widget_grab_focus(widget);
        }
    }
    gtk_window_present(GTK_WINDOW(dialog->window));
}

int dialog_frame(NalvoGtkDialog* dialog, int rect[4]) {
    if (dialog == nullptr || !dialog->on_screen) {
        return 0;
    }
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(dialog->window), &frame);
    rect[0] = frame.x;
    rect[1] = frame.y;
    rect[2] = frame.width;
    rect[3] = frame.height;
    return 1;
}

void destroy_dialog(NalvoGtkDialog* dialog) {
    if (dialog != nullptr && !dialog->destroyed) {
        dialog->destroyed = true;
        gtk_widget_destroy(dialog->window); // frees dialog
    }
}

} // namespace gtkmod
