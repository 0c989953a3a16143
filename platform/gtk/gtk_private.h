/* gtk_private.h: what the GTK module (loaded on first need) hands the layer, the one header of it
   that user32 includes: one versioned table of functions. Plain C on both sides: UTF-8 strings,
   ints, and callbacks with a context pointer; the module calls back into the layer through those
   callbacks only. */
#ifndef NALVO_PLATFORM_GTK_PRIVATE_H
#define NALVO_PLATFORM_GTK_PRIVATE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The module's one exported entry. Its file name, beside the program binary, is the build's
   NALVO_GTK_MODULE_FILE, given to the code that loads it. */
#define NALVO_GTK_MODULE_ENTRY "nalvo_gtk_module"
/* Raised whenever the table changes incompatibly; a mismatch is a failed load. */
#define NALVO_GTK_MODULE_VERSION 3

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

/* One control of a dialog, in pixels of the dialog's client area. */
enum { NALVO_GTK_CONTROL_ICON = 0, NALVO_GTK_CONTROL_TEXT = 1, NALVO_GTK_CONTROL_BUTTON = 2 };
typedef struct NalvoGtkControl {
    int kind;
    int id;
    int x, y, width, height; /* already clipped at the client area's edge */
    int wrap;                /* text: the width at which a line breaks at a word */
    const char* text;        /* UTF-8 */
    const unsigned* argb;    /* icon: ARGB32 pixels, top row first, icon_width x icon_height */
    int icon_width, icon_height;
    int is_default; /* the default push button */
} NalvoGtkControl;

typedef struct NalvoGtkDialogForm {
    const char* caption; /* UTF-8 */
    const char* family;  /* the font, for fontconfig */
    int pixels;
    int width, height; /* the client area */
    int close_box;
    const NalvoGtkControl* controls;
    int count;
} NalvoGtkDialogForm;

typedef struct NalvoGtkBox NalvoGtkBox;
typedef struct NalvoGtkPopup NalvoGtkPopup;
typedef struct NalvoGtkDialog NalvoGtkDialog;

/* Called once when a box is answered; the box is gone afterwards. */
typedef void (*NalvoGtkAnswered)(void* context, int answer);
/* Called once when a menu has closed: the chosen item's id, or 0; the popup is gone afterwards. */
typedef void (*NalvoGtkMenuClosed)(void* context, unsigned id);
/* A dialog's command (a button, Enter: the default button, Escape: 2) or its close box. Either may
   come any number of times until the dialog is destroyed. */
typedef void (*NalvoGtkDialogCommand)(void* context, int id);
typedef void (*NalvoGtkDialogClose)(void* context);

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

    /* The width of "A".."Z" "a".."z" and the height of a line in the font; 0 on failure. */
    int (*measure_font)(const char* family, int pixels, int* letters_width, int* height);
    /* A dialog, made but not shown: the window manager is asked for its frame's extents at once.
       Null on failure. */
    NalvoGtkDialog* (*create_dialog)(const NalvoGtkDialogForm* form, NalvoGtkDialogCommand command,
                                     NalvoGtkDialogClose close, void* context);
    /* The frame's left, top, right and bottom widths; zero without a window manager. */
    void (*dialog_frame_extents)(NalvoGtkDialog* dialog, int extents[4]);
    /* The frame's top-left corner at the point of the display. */
    void (*move_dialog)(NalvoGtkDialog* dialog, int x, int y);
    void (*show_dialog)(NalvoGtkDialog* dialog, int focus_id);
    /* The frame on the display, x, y, width, height; 0 while not shown. */
    int (*dialog_frame)(NalvoGtkDialog* dialog, int rect[4]);
    /* Takes the dialog down; no callback comes afterwards. */
    void (*destroy_dialog)(NalvoGtkDialog* dialog);
} NalvoGtkModule;

typedef const NalvoGtkModule* (*NalvoGtkModuleEntry)(void);

#ifdef __cplusplus
}
#endif

#endif
