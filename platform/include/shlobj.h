/* shlobj.h: the shell's headers as the program includes them; the shell link object arrives with
   the Send To shortcut. */
#ifndef NALVO_PLATFORM_SHLOBJ_H
#define NALVO_PLATFORM_SHLOBJ_H

#include <windows.h>

#endif
