/* post_command.cpp: finds a running player by its window class and posts it one menu command, as
   the tray menu does once an item is chosen. Usage: nalvo_post_command <command identifier>.
   Exit status 0 once posted, 2 when no player window appears within a minute, 1 on a bad
   argument or a refused post. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "resource.h"

static const char kPlayerClass[] = "nalvo_120";
static const DWORD kWaitMs = 60000; /* a first Wine start on a loaded machine takes many seconds */
static const DWORD kPollMs = 50;

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: nalvo_post_command <command identifier>\n");
        return 1;
    }
    char* end = NULL;
    long command = strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' ||
        (command != IDM_PROGRESS && command != IDM_VERSION && command != IDM_EXIT)) {
        fprintf(stderr, "not a menu command: %s\n", argv[1]);
        return 1;
    }

    HWND player = NULL;
    for (DWORD waited = 0; player == NULL && waited < kWaitMs; waited += kPollMs) {
        player = FindWindowA(kPlayerClass, NULL);
        if (player == NULL) {
            Sleep(kPollMs);
        }
    }
    if (player == NULL) {
        fprintf(stderr, "no window of class %s\n", kPlayerClass);
        return 2;
    }
    /* The menu posts the chosen item's identifier as the whole wParam, lParam 0. */
    if (!PostMessageA(player, WM_COMMAND, (WPARAM)command, 0)) {
        fprintf(stderr, "PostMessageA failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("posted %ld\n", command);
    return 0;
}
