/* commandline.h: from the process command line to the one file path it names. */
#ifndef NALVO_COMMANDLINE_H
#define NALVO_COMMANDLINE_H

#include <windows.h>

/* The text after the program's own name, and the blanks and tabs that follow it. */
LPCSTR CommandTail(LPCSTR commandLine);

/* The file path the tail names, into a buffer of pathSize bytes; FALSE when it does not fit. */
BOOL PathFromTail(LPCSTR tail, LPSTR path, int pathSize);

#endif
