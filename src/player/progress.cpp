/* progress.cpp: the progress display, the first menu item's "NN% name" on every poll tick. */
#include <windows.h>
#include <mmsystem.h>
#include <string.h>

#include "player.h"
#include "resource.h"
#include "state.h"

#define REPLY_SIZE 15

static LONG Saturate(long long value) {
    if (value > 2147483647LL) {
        return 2147483647;
    }
    if (value < -2147483647LL - 1) {
        return -2147483647 - 1;
    }
    return (LONG)value;
}

LONG ReplyToNumber(LPCSTR reply) {
    const unsigned char* p = (const unsigned char*)reply;
    while (*p == ' ' || (*p >= 9 && *p <= 13)) {
        p++;
    }
    BOOL negative = FALSE;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    /* Accumulated wide and held just past the 32-bit range, so a long reply cannot overflow. */
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > 2147483648LL) {
            value = 2147483648LL;
        }
        p++;
    }
    return Saturate(negative ? -value : value);
}

/* WM_TIMER: asks the device where it stands and rewrites the first menu item. */
void UpdateProgress(HWND window) {
    CHAR mode[REPLY_SIZE] = "";
    CHAR position[REPLY_SIZE] = "";
    CHAR length[REPLY_SIZE] = "";
    mciSendStringA("status BGM mode", mode, REPLY_SIZE, window);
    if (strcmp(mode, "playing") != 0) {
        return;
    }
    mciSendStringA("status BGM position", position, REPLY_SIZE, window);
    mciSendStringA("status BGM length", length, REPLY_SIZE, window);
    long long at = ReplyToNumber(position);
    long long total = ReplyToNumber(length);
    if (total == 0) {
        return;
    }
    /* Formed wide: past about six hours position x 100 no longer fits 32 bits. */
    LONG percent = Saturate(at * 100 / total);
    /* Room for the widest percentage and the longest name, so the name always shows whole. */
    CHAR item[16 + MAX_PATH];
    wsprintfA(item, "%d%% %s", percent, PlayerState.displayName);
    UINT check = PlayerState.repeat == 1 ? MF_CHECKED : MF_UNCHECKED;
    ModifyMenuA(PlayerState.popup, IDM_PROGRESS, MF_BYCOMMAND | MF_STRING | check, IDM_PROGRESS,
                item);
}
