// x_text.cpp: the _NALVO_TEXT property that names what a window of the module shows.
#include "module.h"

namespace gtkmod {
namespace {

// Keeps a window's text as object data on its GtkWidget and copies it to an X property of the
// GdkWindow, at once if that exists and again on each realize.
constexpr const char* kTextKey = "nalvo-text";

void apply(GtkWidget* toplevel) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(toplevel), kTextKey));
    // Before the first realize there is no GdkWindow; the stored text waits for the signal
    // handler.
    if (window == nullptr || text == nullptr) {
        return;
    }
    gdk_property_change(window, gdk_atom_intern_static_string("_NALVO_TEXT"),
                        gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(text), static_cast<gint>(strlen(text)));
}

} // namespace

void set_window_text(GtkWidget* toplevel, const std::string& text) {
    g_object_set_data_full(G_OBJECT(toplevel), kTextKey, g_strdup(text.c_str()), g_free);
    // The marker keeps later calls from connecting the handler again.
    if (g_object_get_data(G_OBJECT(toplevel), "nalvo-text-hooked") == nullptr) {
        g_object_set_data(G_OBJECT(toplevel), "nalvo-text-hooked", GINT_TO_POINTER(1));
        g_signal_connect(toplevel, "realize", G_CALLBACK(apply), nullptr);
    }
    apply(toplevel);
}

} // namespace gtkmod
