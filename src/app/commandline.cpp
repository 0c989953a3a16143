/* commandline.cpp: the command-line tail and the file path taken from it. */
#include "commandline.h"

static BOOL IsBlank(CHAR c) {
    return c == ' ' || c == '\t';
}

/* Skips the program's name as the command line quotes it, then the blanks after it. This rule
   holds, not the C runtime's that WinMain's argument follows (nobody reads that one): a quoted
   name ends only at its closing quote (a Linux folder name may hold a tab, which the quotes keep),
   an unquoted one at the first blank or tab. */
LPCSTR CommandTail(LPCSTR commandLine) {
    LPCSTR p = commandLine;
    while (IsBlank(*p)) {
        p++;
    }
    if (*p == '"') {
        p++;
        while (*p != '\0' && *p != '"') {
            p++;
        }
    } else {
        while (*p != '\0' && !IsBlank(*p)) {
            p++;
        }
    }
    if (*p == '"') {
        p++;
    }
    while (IsBlank(*p)) {
        p++;
    }
    return p;
}

/* A quoted tail loses every double quote; any other tail is the path as it stands. No byte of a
   double-byte character is 0x22, so dropping quotes never splits one. */
BOOL PathFromTail(LPCSTR tail, LPSTR path, int pathSize) {
    BOOL quoted = tail[0] == '"';
    int n = 0;
    for (LPCSTR p = tail; *p != '\0'; p++) {
        if (quoted && *p == '"') {
            continue;
        }
        if (n + 1 >= pathSize) {
            path[0] = '\0';
            return FALSE;
        }
        path[n++] = *p;
    }
    path[n] = '\0';
    return TRUE;
}
