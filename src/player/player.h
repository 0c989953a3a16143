/* player.h: the hidden player window, its tray icon and the progress display. */
#ifndef NALVO_PLAYER_H
#define NALVO_PLAYER_H

#include <windows.h>
#include <shellapi.h>

LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL AddTrayIcon(HWND window, NOTIFYICONDATAA* record);
void UpdateProgress(HWND window);

/* A device reply read as a decimal number: blanks skipped, one sign, digits up to the first other
   byte; values past the 32-bit range saturate. */
LONG ReplyToNumber(LPCSTR reply);

#endif
