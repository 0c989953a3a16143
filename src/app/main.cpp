/* main.cpp: the GUI entry. Registers the player's class, creates its hidden window, plays the file
   the command line names and runs the message loop until the window ends it; with nothing to play
   it makes the first-run offer. */
#include <windows.h>
#include <shellapi.h>
#include <mmsystem.h>
#include <shlobj.h>
#include <string.h>

#include "commandline.h"
#include "resource.h"
#include "state.h"
#include "player.h"
#include "sendto.h"

PLAYERSTATE PlayerState;

/* The file to play, as the command tail names it. */
#define MEDIA_PATH_SIZE 512
#define COMMAND_SIZE 512

#define STR_INIT_ERROR "初期化エラー"
#define STR_PLAY_FAILED "再生に失敗しました。\n対応しているファイルを指定して下さい。"
#define STR_OPEN_FORMAT "open \"%s\" alias BGM"

/* Registers the class of the hidden player window. */
static ATOM RegisterPlayerClass(HINSTANCE instance) {
    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PlayerWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = PLAYER_CLASS;
    return RegisterClassA(&wc);
}

static void RemoveTrayIcon(void) {
    Shell_NotifyIconA(NIM_DELETE, &PlayerState.trayIcon);
}

/* Builds the open command for the path. A path that does not fit, or that holds a double quote
   (which would end the quoted name early and change what the command says), gets no command. */
static BOOL FormatOpenCommand(LPSTR command, LPCSTR path) {
    if (strchr(path, '"') != NULL || strlen(path) + sizeof STR_OPEN_FORMAT - 2 > COMMAND_SIZE) {
        return FALSE;
    }
    wsprintfA(command, STR_OPEN_FORMAT, path);
    return TRUE;
}

/* Fills displayName with the file's long name as the file system reports it for the path; it
   stays empty when the lookup finds nothing. */
static void LookUpDisplayName(LPCSTR path) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search != INVALID_HANDLE_VALUE) {
        lstrcpynA(PlayerState.displayName, entry.cFileName, sizeof PlayerState.displayName);
        FindClose(search);
    }
}

/* Opens and starts the file; FALSE when either the open or the play was refused. */
static BOOL StartPlayback(LPCSTR tail) {
    CHAR path[MEDIA_PATH_SIZE];
    CHAR command[COMMAND_SIZE];
    MCIERROR opened = MCIERR_INVALID_FILE;
    if (PathFromTail(tail, path, MEDIA_PATH_SIZE) && FormatOpenCommand(command, path)) {
        LookUpDisplayName(path);
        opened = mciSendStringA(command, NULL, 0, NULL);
    }
    /* Sent whatever the open said, as the program always has: its tests pin this sequence. */
    mciSendStringA("set BGM time format ms", NULL, 0, PlayerState.window);
    MCIERROR played = mciSendStringA("play BGM notify", NULL, 0, PlayerState.window);
    return opened == 0 && played == 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    (void)previous;
    (void)commandLine;
    (void)showCommand;
    PlayerState.instance = instance;
    if (!RegisterPlayerClass(instance)) {
        MessageBoxA(NULL, STR_INIT_ERROR, PRODUCT_NAME, MB_OK);
        return 0;
    }
    PlayerState.window = CreateWindowExA(0, PLAYER_CLASS, PRODUCT_NAME, WS_CAPTION | WS_SYSMENU, 0,
                                         0, 1, 1, NULL, NULL, instance, NULL);
    ShowWindow(PlayerState.window, SW_HIDE);

    LPCSTR tail = CommandTail(GetCommandLineA());
    if (tail[0] == '\0') {
        OfferSendToShortcut();
        RemoveTrayIcon();
        return 0;
    }
    if (!StartPlayback(tail)) {
        MessageBoxA(PlayerState.window, STR_PLAY_FAILED, PRODUCT_NAME, MB_OK);
        mciSendStringA("close BGM", NULL, 0, NULL);
        RemoveTrayIcon();
        return 0;
    }

    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
