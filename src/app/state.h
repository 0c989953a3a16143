/* state.h: PlayerState, the one record of the running player, and the product's name and the
   player window's class. */
#ifndef NALVO_STATE_H
#define NALVO_STATE_H

#include <windows.h>
#include <shellapi.h>

#define PRODUCT_NAME "Nalvo"
#define PLAYER_CLASS "nalvo_120"

typedef struct tagPLAYERSTATE {
    HINSTANCE instance;
    HWND window;
    CHAR displayName[MAX_PATH];
    int repeat;
    HMENU menu;
    HMENU popup;
    NOTIFYICONDATAA trayIcon;
    POINT cursor;
    /* Set once the window's resources are released, so that a late second end of play
       releases nothing again. */
    BOOL released;
} PLAYERSTATE;

extern PLAYERSTATE PlayerState;

#endif
