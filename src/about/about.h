/* about.h: the about dialog and the centring of a window on the primary screen. */
#ifndef NALVO_ABOUT_H
#define NALVO_ABOUT_H

#include <windows.h>

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void CenterWindow(HWND window);

#endif
