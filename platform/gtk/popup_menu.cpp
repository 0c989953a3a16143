// popup_menu.cpp: popup menus as GTK menus at a screen point, anchored on an unmapped window of
// their own, since the program's window has none on screen.
#include "module.h"

#include <memory>
#include <vector>

// The module's handle of an open popup.
struct NalvoGtkPopup {
    GtkWidget* menu = nullptr;
    GdkWindow* anchor = nullptr;
    std::vector<GtkWidget*> items;
    std::vector<unsigned> ids;
    bool right_button = false;
    NalvoGtkMenuClosed closed = nullptr;
    void* context = nullptr;
    unsigned chosen = 0;
    bool updating = false; // setting a check mark activates the item; that is no choice
    guint grab_retry = 0;
    int grab_tries = 0;
    guint close_idle = 0;
};

namespace gtkmod {
namespace {

// A host that still holds its own grab (the tray's press, a panel's menu) makes ours fail; the
// popup is tried again for a while rather than dropped.
constexpr guint kGrabRetryMs = 50;
constexpr int kGrabTries = 60;

void on_activate(GtkMenuItem* item, gpointer data) {
    auto* popup = static_cast<NalvoGtkPopup*>(data);
    if (popup->updating) {
        return;
    }
    for (size_t i = 0; i < popup->items.size(); ++i) {
        if (popup->items[i] == GTK_WIDGET(item)) {
            popup->chosen = popup->ids[i];
        }
    }
}

// TPM_LEFTBUTTON: the right button chooses nothing.
gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* popup = static_cast<NalvoGtkPopup*>(data);
    return event->button == GDK_BUTTON_SECONDARY && !popup->right_button ? TRUE : FALSE;
}

GtkWidget* make_item(NalvoGtkPopup* popup, const NalvoGtkMenuItem& item) {
    GtkWidget* widget;
    if ((item.flags & NALVO_GTK_ITEM_SEPARATOR) != 0) {
        widget = gtk_separator_menu_item_new();
    } else {
        // A check item for every item: the platform's menus keep a column for the mark.
        widget = gtk_check_menu_item_new_with_mnemonic(item.text != nullptr ? item.text : "");
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget),
                                       (item.flags & NALVO_GTK_ITEM_CHECKED) != 0);
        gtk_widget_set_sensitive(widget, (item.flags & NALVO_GTK_ITEM_GRAYED) == 0);
        g_signal_connect(widget, "activate", G_CALLBACK(on_activate), popup);
    }
    gtk_widget_show(widget);
    return widget;
}

// One line per item as it shows: the mark, then the label without its mnemonic marks.
std::string describe(const NalvoGtkPopup* popup) {
    std::string text;
    for (GtkWidget* item : popup->items) {
        if (!text.empty()) {
            text += '\n';
        }
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            text += "-";
            continue;
        }
        text += gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? "[x] " : "[ ] ";
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        if (GTK_IS_LABEL(label)) {
            text += gtk_label_get_text(GTK_LABEL(label));
        }
        if (!gtk_widget_get_sensitive(item)) {
            text += " (grayed)";
        }
    }
    return text;
}

void destroy_popup(NalvoGtkPopup* popup) {
    if (popup->grab_retry != 0) {
        g_source_remove(popup->grab_retry);
    }
    if (popup->close_idle != 0) {
        g_source_remove(popup->close_idle);
    }
    // Taking an open menu down deactivates it: that must not reach a popup that is gone.
    g_signal_handlers_disconnect_by_data(popup->menu, popup);
    for (GtkWidget* item : popup->items) {
        g_signal_handlers_disconnect_by_data(item, popup);
    }
    gtk_widget_destroy(popup->menu);
    g_object_unref(popup->menu);
    gdk_window_destroy(popup->anchor);
    delete popup;
}

gboolean report_closed(gpointer data) {
    auto* popup = static_cast<NalvoGtkPopup*>(data);
    popup->close_idle = 0;
    NalvoGtkMenuClosed closed = popup->closed;
    void* context = popup->context;
    const unsigned chosen = popup->chosen;
    destroy_popup(popup);
    closed(context, chosen);
    return G_SOURCE_REMOVE;
}

// The menu deactivates before the chosen item is activated, so the result is reported from an
// idle callback, when both have run.
void on_deactivate(GtkMenuShell*, gpointer data) {
    auto* popup = static_cast<NalvoGtkPopup*>(data);
    if (popup->close_idle == 0) {
        popup->close_idle = g_idle_add(report_closed, popup);
    }
}

// Pops the menu up with the seat's pointer as the grabbing device; true when it is on screen.
bool try_popup(NalvoGtkPopup* popup) {
    GdkDisplay* display = gdk_window_get_display(popup->anchor);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(popup->anchor));
    trigger->button.send_event = TRUE;
    trigger->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(trigger, pointer);
    const GdkRectangle point = {0, 0, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup->menu), popup->anchor, &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    gdk_event_free(trigger);
    return gtk_widget_get_visible(popup->menu) != FALSE;
}

gboolean retry_popup(gpointer data) {
    auto* popup = static_cast<NalvoGtkPopup*>(data);
    if (try_popup(popup)) {
        popup->grab_retry = 0;
        return G_SOURCE_REMOVE;
    }
    if (++popup->grab_tries < kGrabTries) {
        return G_SOURCE_CONTINUE;
    }
    // No grab to be had: the menu closes without a choice.
    popup->grab_retry = 0;
    if (popup->close_idle == 0) {
        popup->close_idle = g_idle_add(report_closed, popup);
    }
    return G_SOURCE_REMOVE;
}

// The platform shows nothing in the mark's column of an unchecked item; GTK's themes draw an
// empty box there. The column stays, so the texts line up whatever the marks. The mark itself
// is the theme's own picture of it in GTK's resources, a PNG: the theme would look it up in the
// icon theme, which finds an SVG and loads librsvg, libxml2 and ICU for it (some 9 MB).
void hide_unchecked_boxes() {
    static bool added = false;
    if (added) {
        return;
    }
    added = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "menu.nalvo menuitem check:not(:checked) {"
                                    " -gtk-icon-source: none; background: none; border-color:"
                                    " transparent; box-shadow: none; }"
                                    "menu.nalvo menuitem check:checked { -gtk-icon-source:"
                                    " -gtk-recolor(url(\"resource:///org/gtk/libgtk/theme/"
                                    "Adwaita/assets/check-symbolic.symbolic.png\")); }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

GdkWindow* make_anchor(int x, int y) {
    GdkWindowAttr attributes = {};
    attributes.x = x;
    attributes.y = y;
    attributes.width = 1;
    attributes.height = 1;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.window_type = GDK_WINDOW_TEMP;
    attributes.override_redirect = TRUE;
    return gdk_window_new(nullptr, &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_NOREDIR);
}

} // namespace

NalvoGtkPopup* show_popup(const NalvoGtkMenuItem* items, int count, int x, int y, int right_button,
                          NalvoGtkMenuClosed closed, void* context) {
    if (closed == nullptr || count < 0 || (count > 0 && items == nullptr)) {
        return nullptr;
    }
    auto popup = std::make_unique<NalvoGtkPopup>();
    popup->closed = closed;
    popup->context = context;
    popup->right_button = right_button != 0;
    hide_unchecked_boxes();
    popup->menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
    gtk_style_context_add_class(gtk_widget_get_style_context(popup->menu), "nalvo");
    for (int i = 0; i < count; ++i) {
        GtkWidget* widget = make_item(popup.get(), items[i]);
        gtk_menu_shell_append(GTK_MENU_SHELL(popup->menu), widget);
        popup->items.push_back(widget);
        popup->ids.push_back(items[i].id);
    }
    g_signal_connect(popup->menu, "deactivate", G_CALLBACK(on_deactivate), popup.get());
    g_signal_connect(popup->menu, "button-release-event", G_CALLBACK(on_button_release),
                     popup.get());
    popup->anchor = make_anchor(x, y);
    set_window_text(gtk_widget_get_toplevel(popup->menu), describe(popup.get()));
    NalvoGtkPopup* shown = popup.release();
    if (!try_popup(shown)) {
        shown->grab_retry = g_timeout_add(kGrabRetryMs, retry_popup, shown);
    }
    return shown;
}

void update_item(NalvoGtkPopup* popup, int index, const NalvoGtkMenuItem* item) {
    if (popup == nullptr || item == nullptr || index < 0 ||
        static_cast<size_t>(index) > popup->items.size()) {
        return;
    }
    const auto at = static_cast<size_t>(index);
    const bool separator = (item->flags & NALVO_GTK_ITEM_SEPARATOR) != 0;
    popup->updating = true;
    if (at < popup->items.size() && GTK_IS_SEPARATOR_MENU_ITEM(popup->items[at]) == separator) {
        GtkWidget* widget = popup->items[at];
        if (!separator) {
            gtk_menu_item_set_label(GTK_MENU_ITEM(widget), item->text != nullptr ? item->text : "");
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget),
                                           (item->flags & NALVO_GTK_ITEM_CHECKED) != 0);
            gtk_widget_set_sensitive(widget, (item->flags & NALVO_GTK_ITEM_GRAYED) == 0);
        }
    } else {
        // A new item, or one that turned into a separator or back: a new widget in its place.
        GtkWidget* widget = make_item(popup, *item);
        if (at < popup->items.size()) {
            gtk_widget_destroy(popup->items[at]);
            popup->items[at] = widget;
        } else {
            popup->items.push_back(widget);
            popup->ids.push_back(0);
        }
        gtk_menu_shell_insert(GTK_MENU_SHELL(popup->menu), widget, index);
    }
    popup->ids[at] = item->id;
    popup->updating = false;
    // An open menu takes the size its items now need, placed again by the same point and kept
    // within the screen.
    // Only when the size changes: placing the menu again drops the row under the pointer, and
    // a click at that moment would choose nothing.
    GtkWidget* toplevel = gtk_widget_get_toplevel(popup->menu);
    GdkWindow* window = gtk_widget_get_window(toplevel);
    if (gtk_widget_get_visible(popup->menu) && window != nullptr) {
        GtkRequisition wanted{};
        gtk_widget_get_preferred_size(toplevel, nullptr, &wanted);
        if (wanted.width != gdk_window_get_width(window) ||
            wanted.height != gdk_window_get_height(window)) {
            gdk_window_resize(window, wanted.width, wanted.height);
            gtk_menu_reposition(GTK_MENU(popup->menu));
        }
    }
    set_window_text(gtk_widget_get_toplevel(popup->menu), describe(popup));
}

void close_popup(NalvoGtkPopup* popup) {
    if (popup != nullptr) {
        destroy_popup(popup);
    }
}

} // namespace gtkmod
