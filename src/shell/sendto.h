/* sendto.h: the first-run offer and the Send To shortcut. */
#ifndef NALVO_SENDTO_H
#define NALVO_SENDTO_H

#include <windows.h>

/* Tells how the program is started and offers to add it to the Send To menu. */
void OfferSendToShortcut(void);

/* Writes "Nalvo.lnk", pointing at the running program, into the user's Send To folder; TRUE when
   the shortcut was written. */
BOOL InstallSendToShortcut(void);

/* Cuts the file name off a path, leaving its folder, as the shortcut's start-in folder. */
void RemoveFileName(LPSTR path);

#endif
