/* gtk_private.h: what the GTK module (nalvo_120-gtk.so, loaded on first need) hands the layer, the
   one header of it that user32 includes: one versioned table of functions. Plain C on both sides:
   UTF-8 strings, ints, and callbacks with a context pointer; the module calls back into the layer
   through those callbacks only. */
#ifndef NALVO_PLATFORM_GTK_PRIVATE_H
#define NALVO_PLATFORM_GTK_PRIVATE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The module's file name, beside the program binary, and its one exported entry. */
#define NALVO_GTK_MODULE_FILE "nalvo_120-gtk.so"
#define NALVO_GTK_MODULE_ENTRY "nalvo_gtk_module"
/* Raised whenever the table changes incompatibly; a mismatch is a failed load. */
#define NALVO_GTK_MODULE_VERSION 2

/* Buttons of a box, and its answers (the answers have the platform's values). */
enum { NALVO_GTK_BUTTONS_OK = 0, NALVO_GTK_BUTTONS_YES_NO = 1 };
enum { NALVO_GTK_ANSWER_OK = 1, NALVO_GTK_ANSWER_YES = 6, NALVO_GTK_ANSWER_NO = 7 };
enum { NALVO_GTK_ICON_NONE = 0, NALVO_GTK_ICON_ERROR = 1 };

/* One menu item. text is UTF-8 with '_' before a mnemonic character and "__" for a '_'. */
enum {
    NALVO_GTK_ITEM_SEPARATOR = 1,
    NALVO_GTK_ITEM_CHECKED = 2,
    NALVO_GTK_ITEM_GRAYED = 4,
};
typedef struct NalvoGtkMenuItem {
    const char* text;
    unsigned id;
    unsigned flags;
} NalvoGtkMenuItem;

typedef struct NalvoGtkBox NalvoGtkBox;
typedef struct NalvoGtkPopup NalvoGtkPopup;

/* Called once when a box is answered; the box is gone afterwards. */
typedef void (*NalvoGtkAnswered)(void* context, int answer);
/* Called once when a menu has closed: the chosen item's id, or 0; the popup is gone afterwards. */
typedef void (*NalvoGtkMenuClosed)(void* context, unsigned id);

typedef struct NalvoGtkModule {
    unsigned version; /* NALVO_GTK_MODULE_VERSION */
    unsigned size;    /* sizeof(NalvoGtkModule) */

    /* Opens the X display; 0 when there is none. Once, before anything else. */
    int (*open_display)(void);
    /* The Xlib Display that open_display opened, so the layer can put its own Xlib error policy
       on it; null when it has none. */
    void* (*x_display)(void);

    /* A message dialog, centred on the screen; default_button counts from 0. Null on failure. */
    NalvoGtkBox* (*show_box)(const char* caption, const char* text, int buttons, int default_button,
                             int icon, NalvoGtkAnswered answered, void* context);
    /* Takes down a box that is not answered yet; answered is not called. */
    void (*close_box)(NalvoGtkBox* box);

    /* A popup menu with its top-left corner at the screen point. Null when it can't be shown;
       otherwise closed is called later, exactly once (also when the pointer can't be grabbed). */
    NalvoGtkPopup* (*show_popup)(const NalvoGtkMenuItem* items, int count, int x, int y,
                                 int right_button, NalvoGtkMenuClosed closed, void* context);
    /* Item index of an open popup has changed (index == count appends one). */
    void (*update_item)(NalvoGtkPopup* popup, int index, const NalvoGtkMenuItem* item);
    /* Takes down a popup that is still open; closed is not called. */
    void (*close_popup)(NalvoGtkPopup* popup);
} NalvoGtkModule;

typedef const NalvoGtkModule* (*NalvoGtkModuleEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
