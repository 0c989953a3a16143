/* about.cpp: AboutDlgProc, the version dialog IDD_ABOUT, and CenterWindow. */
#include <windows.h>

#include "about.h"
#include "resource.h"

/* The result EndDialog gets when the dialog is closed by its close box or system menu. */
#define CLOSED_RESULT 16

/* Moves the window, keeping its size, into the middle of the primary screen. Each half is its
   own division: an odd window on an even screen stands one pixel right of (screen - window) / 2. */
void CenterWindow(HWND window) {
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    int x = screenWidth / 2 - width / 2;
    int y = screenHeight / 2 - height / 2;
    MoveWindow(window, x, y, width, height, TRUE);
}

/* The dialog procedure of IDD_ABOUT. Escape brings IDCANCEL, which is answered and ignored. */
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG:
            CenterWindow(dialog);
            /* TRUE: the platform gives the focus to the first tab stop, the OK button. */
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog, CLOSED_RESULT);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_ABOUT_OK) {
                EndDialog(dialog, IDC_ABOUT_OK);
            }
            return TRUE;
        default:
            return FALSE;
    }
}
