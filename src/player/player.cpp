/* player.cpp: PlayerWndProc, the hub of the running program: timer, tray icon, popup menu,
   repeat switch, end of play and the ending procedure. */
#include <windows.h>
#include <shellapi.h>
#include <mmsystem.h>

#include "about.h"
#include "player.h"
#include "resource.h"
#include "state.h"

#define POLL_PERIOD_MS 200
#define TRAY_FLAGS (NIF_MESSAGE | NIF_ICON | NIF_TIP)
/* Plays in a row that ended before the poll timer ticked once, after which repeat gives up. */
#define QUICK_ENDS_LIMIT 3

/* A device may end every play of a file it can no longer read at once, and tell it as a
   successful end (a file overwritten while open, under Wine): repeat would play it again for
   ever. Plays that end faster than the poll can see them are counted. */
static BOOL tickedSincePlay = FALSE;
static int quickEnds = 0;

/* Fills the record for the window and puts the icon into the notification area. */
BOOL AddTrayIcon(HWND window, NOTIFYICONDATAA* record) {
    HICON icon = LoadIconA(PlayerState.instance, MAKEINTRESOURCEA(IDI_TRAY));
    record->cbSize = NOTIFYICONDATAA_V1_SIZE;
    record->hIcon = icon;
    record->hWnd = window;
    record->uCallbackMessage = WM_TRAYNOTIFY;
    record->uFlags = TRAY_FLAGS;
    record->uID = ID_TRAYICON;
    return Shell_NotifyIconA(NIM_ADD, record);
}

/* WM_CREATE: repeat off, the poll timer, the tray menu and the icon with its tip. */
static void OnCreate(HWND window) {
    PlayerState.repeat = 0;
    tickedSincePlay = FALSE;
    quickEnds = 0;
    SetTimer(window, IDT_POLL, POLL_PERIOD_MS, NULL);
    HINSTANCE module = (HINSTANCE)(LONG_PTR)GetWindowLongA(window, GWL_HINSTANCE);
    PlayerState.menu = LoadMenuA(module, MAKEINTRESOURCEA(IDR_TRAYMENU));
    AddTrayIcon(window, &PlayerState.trayIcon);
    lstrcpynA(PlayerState.trayIcon.szTip, PRODUCT_NAME, sizeof PlayerState.trayIcon.szTip);
    Shell_NotifyIconA(NIM_MODIFY, &PlayerState.trayIcon);
}

/* WM_DESTROY: releases what the window holds and ends the message loop. A notification that
   arrives after the ending procedure runs this again; then nothing is released twice. */
static void OnDestroy(HWND window) {
    if (!PlayerState.released) {
        PlayerState.released = TRUE;
        KillTimer(window, IDT_POLL);
        Shell_NotifyIconA(NIM_DELETE, &PlayerState.trayIcon);
        DestroyMenu(PlayerState.menu);
        mciSendStringA("close BGM", NULL, 0, NULL);
    }
    PostQuitMessage(0);
}

/* The right-button press on the icon: the popup menu at the cursor. */
static void ShowTrayMenu(HWND window) {
    GetCursorPos(&PlayerState.cursor);
    /* Stored before the menu opens: the progress update rewrites it while it is up. */
    PlayerState.popup = GetSubMenu(PlayerState.menu, 0);
    /* The window must be foreground before TrackPopupMenu, or the menu won't close when the
       user clicks elsewhere. */
    SetForegroundWindow(window);
    TrackPopupMenu(PlayerState.popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON,
                   PlayerState.cursor.x, PlayerState.cursor.y, 0, window, NULL);
}

/* IDM_PROGRESS: flips the repeat switch and its check mark. */
static void ToggleRepeat(void) {
    if (PlayerState.repeat) {
        PlayerState.repeat = 0;
        CheckMenuItem(PlayerState.popup, IDM_PROGRESS, MF_BYCOMMAND | MF_UNCHECKED);
    } else {
        PlayerState.repeat = 1;
        CheckMenuItem(PlayerState.popup, IDM_PROGRESS, MF_BYCOMMAND | MF_CHECKED);
    }
}

/* The ending procedure: WM_DESTROY runs at once, nested in the handler that asks for it. */
static void EndPlayer(HWND window) {
    SendMessageA(window, WM_DESTROY, 0, 0);
}

/* MM_MCINOTIFY: the play has ended. One the device could not go on with (MCI_NOTIFY_FAILURE) is
   not repeated: the device fails it again, or refuses the play and never notifies, so the program
   ends as after any failed play. So it does after QUICK_ENDS_LIMIT plays in a row that each ended
   before a tick of the poll timer: the file plays no more. */
static void OnPlayEnded(HWND window, WPARAM flags) {
    quickEnds = tickedSincePlay ? 0 : quickEnds + 1;
    tickedSincePlay = FALSE;
    if (PlayerState.repeat && flags != MCI_NOTIFY_FAILURE && quickEnds < QUICK_ENDS_LIMIT) {
        mciSendStringA("stop BGM", NULL, 0, NULL);
        mciSendStringA("seek BGM to start", NULL, 0, NULL);
        mciSendStringA("play BGM notify", NULL, 0, window);
    } else {
        EndPlayer(window);
    }
}

/* The window procedure of the class nalvo_120. */
LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            OnCreate(window);
            return 0;
        case WM_DESTROY:
            OnDestroy(window);
            return 0;
        case WM_COMMAND:
            /* The whole wParam: a notification code in the high word is no menu command. */
            if (wParam == IDM_PROGRESS) {
                ToggleRepeat();
            } else if (wParam == IDM_VERSION) {
                /* Modal: the dialog's loop goes on dispatching this window's timer and end of
                   play, and an IDM_VERSION meanwhile opens another dialog. */
                DialogBoxParamA(PlayerState.instance, MAKEINTRESOURCEA(IDD_ABOUT), window,
                                AboutDlgProc, 0);
            } else if (wParam == IDM_EXIT) {
                EndPlayer(window);
            }
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_TIMER:
            tickedSincePlay = TRUE;
            UpdateProgress(window);
            return 0;
        case MM_MCINOTIFY:
            OnPlayEnded(window, wParam);
            return 0;
        case WM_TRAYNOTIFY:
            if (wParam == ID_TRAYICON && lParam == WM_RBUTTONDOWN) {
                ShowTrayMenu(window);
            }
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
