// message_box.cpp: message boxes as GTK message dialogs, with the platform's buttons, default
// button, keys and answers.
#include "module.h"

#include <memory>

// The module's handle of an open box. The dialog owns it: it goes when the dialog is finalized.
struct NalvoGtkBox {
    GtkWidget* dialog = nullptr;
    int buttons = NALVO_GTK_BUTTONS_OK;
    NalvoGtkAnswered answered = nullptr;
    void* context = nullptr;
    bool finished = false;
};

namespace gtkmod {
namespace {

void free_box(gpointer box) {
    delete static_cast<NalvoGtkBox*>(box);
}

void finish(NalvoGtkBox* box, int answer) {
    box->finished = true;
    NalvoGtkAnswered answered = box->answered;
    void* context = box->context;
    gtk_widget_destroy(box->dialog); // may free box
    answered(context, answer);
}

void on_response(GtkDialog*, gint response, gpointer data) {
    auto* box = static_cast<NalvoGtkBox*>(data);
    if (box->finished) {
        return;
    }
    switch (response) {
        case GTK_RESPONSE_OK:
            finish(box, NALVO_GTK_ANSWER_OK);
            break;
        case GTK_RESPONSE_YES:
            finish(box, NALVO_GTK_ANSWER_YES);
            break;
        case GTK_RESPONSE_NO:
            finish(box, NALVO_GTK_ANSWER_NO);
            break;
        case GTK_RESPONSE_DELETE_EVENT:
            // The close button and Escape: an OK box takes them as OK; a Yes/No box has no
            // Cancel to give, so they do nothing (on_delete keeps it open).
            if (box->buttons == NALVO_GTK_BUTTONS_OK) {
                finish(box, NALVO_GTK_ANSWER_OK);
            }
            break;
        default:
            break;
    }
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* box = static_cast<NalvoGtkBox*>(data);
    return box->buttons == NALVO_GTK_BUTTONS_YES_NO ? TRUE : FALSE;
}

// Y and N answer a Yes/No box without Alt, as the platform's mnemonics do in a message box.
gboolean on_key(GtkWidget* dialog, GdkEventKey* event, gpointer data) {
    auto* box = static_cast<NalvoGtkBox*>(data);
    const GdkModifierType modifiers = gtk_accelerator_get_default_mod_mask();
    if (box->buttons != NALVO_GTK_BUTTONS_YES_NO || (event->state & modifiers) != 0) {
        return FALSE;
    }
    switch (gdk_keyval_to_lower(event->keyval)) {
        case GDK_KEY_y:
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
            return TRUE;
        case GDK_KEY_n:
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
            return TRUE;
        default:
            return FALSE;
    }
}

} // namespace

NalvoGtkBox* show_box(const char* caption, const char* text, int buttons, int default_button,
                      int icon, NalvoGtkAnswered answered, void* context) {
    if (answered == nullptr ||
        (buttons != NALVO_GTK_BUTTONS_OK && buttons != NALVO_GTK_BUTTONS_YES_NO)) {
        return nullptr;
    }
    const bool yes_no = buttons == NALVO_GTK_BUTTONS_YES_NO;
    const GtkMessageType type =
        icon == NALVO_GTK_ICON_ERROR ? GTK_MESSAGE_ERROR : GTK_MESSAGE_OTHER;
    // The text goes in as a "%s" argument: never as a format or as markup.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type,
                                               yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                               text != nullptr ? text : "");
    auto owned = std::make_unique<NalvoGtkBox>();
    NalvoGtkBox* box = owned.get();
    box->dialog = dialog;
    box->buttons = buttons;
    box->answered = answered;
    box->context = context;
    g_object_set_data_full(G_OBJECT(dialog), "nalvo-box", owned.release(), free_box);

    gtk_window_set_title(GTK_WINDOW(dialog), caption != nullptr ? caption : "");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_deletable(GTK_WINDOW(dialog), yes_no ? FALSE : TRUE);
    const gint responses[] = {GTK_RESPONSE_YES, GTK_RESPONSE_NO};
    const gint default_response =
        yes_no ? responses[default_button == 1 ? 1 : 0] : static_cast<gint>(GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), default_response);
    if (GtkWidget* button =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), default_response)) {
        gtk_widget_grab_focus(button);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), box);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(on_delete), box);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(on_key), box);
    set_window_text(dialog, text != nullptr ? text : "");
    gtk_window_present(GTK_WINDOW(dialog));
    return box;
}

void close_box(NalvoGtkBox* box) {
    if (box != nullptr && !box->finished) {
        box->finished = true;
        gtk_widget_destroy(box->dialog);
    }
}

} // namespace gtkmod
