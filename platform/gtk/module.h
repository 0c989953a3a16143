// module.h: the GTK module's parts, shared inside the module only.
#pragma once

#include "gtk_private.h"

#include <gtk/gtk.h>

#include <string>

namespace gtkmod {

NalvoGtkBox* show_box(const char* caption, const char* text, int buttons, int default_button,
                      int icon, NalvoGtkAnswered answered, void* context);
void close_box(NalvoGtkBox* box);

NalvoGtkPopup* show_popup(const NalvoGtkMenuItem* items, int count, int x, int y, int right_button,
                          NalvoGtkMenuClosed closed, void* context);
void update_item(NalvoGtkPopup* popup, int index, const NalvoGtkMenuItem* item);
void close_popup(NalvoGtkPopup* popup);

int measure_font(const char* family, int pixels, int* letters_width, int* height);
NalvoGtkDialog* create_dialog(const NalvoGtkDialogForm* form, NalvoGtkDialogCommand command,
                              NalvoGtkDialogClose close, void* context);
void dialog_frame_extents(NalvoGtkDialog* dialog, int extents[4]);
void move_dialog(NalvoGtkDialog* dialog, int x, int y);
void show_dialog(NalvoGtkDialog* dialog, int focus_id);
int dialog_frame(NalvoGtkDialog* dialog, int rect[4]);
void destroy_dialog(NalvoGtkDialog* dialog);

// Names what a toplevel shows in the _NALVO_TEXT property (UTF-8) of its X window, for tools
// that see only X, such as the end-to-end tests; applied now or when the window is realized.
void set_window_text(GtkWidget* toplevel, const std::string& text);

} // namespace gtkmod
