/* sendto.cpp: the first-run offer and the Send To shortcut. Started with nothing to play, the
   program says how it is meant to be started and offers to add itself to the Send To menu. */
#include <windows.h>
#include <shlobj.h>
#include <string.h>

#include "sendto.h"
#include "state.h"

/* The paths of the shortcut: its target, start-in folder and own file. */
#define SHORTCUT_PATH_SIZE 1024

#define STR_NOTICE "再生するにはファイルをドロップまたは「送る」を利用して下さい。"
#define STR_QUESTION "このソフトを「送る」に追加しますか？"
#define STR_ADDED "追加しました。"
#define STR_NOT_ADDED "「送る」に追加できませんでした。"
#define STR_SENDTO_FOLDER "\\SendTo"
#define STR_LINK_NAME "\\Nalvo.lnk"

/* Appends text to the path in a buffer of SHORTCUT_PATH_SIZE bytes; FALSE, and nothing appended,
   when the result would not fit: a cut path would name another file. */
static BOOL AppendPath(LPSTR path, LPCSTR text) {
    size_t used = strlen(path);
    if (used + strlen(text) >= SHORTCUT_PATH_SIZE) {
        return FALSE;
    }
    strcpy(path + used, text);
    return TRUE;
}

/* Separators are looked for by character: 0x5C is also the second byte of many double-byte
   characters. A root keeps its own separator: "C:" alone would name drive C's current folder. */
void RemoveFileName(LPSTR path) {
    LPSTR end = NULL;
    for (LPSTR p = path; *p != '\0'; p++) {
        if (*p == '\\' || *p == '/') {
            end = p;
        } else if (IsDBCSLeadByte((BYTE)*p) && p[1] != '\0') {
            p++;
        }
    }
    if (end != NULL) {
        BOOL root = end == path || (end == path + 2 && path[1] == ':');
        end[root ? 1 : 0] = '\0';
    }
}

/* The running program's own file, and its folder for the shortcut's start-in folder. */
static BOOL GetTargetPaths(LPSTR target, LPSTR folder) {
    DWORD length = GetModuleFileNameA(NULL, target, SHORTCUT_PATH_SIZE - 1);
    if (length == 0 || length >= SHORTCUT_PATH_SIZE - 1) {
        return FALSE;
    }
    target[length] = '\0';
    strcpy(folder, target);
    RemoveFileName(folder);
    return TRUE;
}

/* The shortcut's path: the user's Send To folder as the shell knows it, or, where the shell can't
   say, "SendTo" in the Windows directory. The folder is never made here. */
static BOOL GetLinkPath(LPSTR link) {
    if (SHGetFolderPathA(NULL, CSIDL_SENDTO, NULL, SHGFP_TYPE_CURRENT, link) != S_OK) {
        UINT length = GetWindowsDirectoryA(link, SHORTCUT_PATH_SIZE - 1);
        if (length == 0 || length >= SHORTCUT_PATH_SIZE - 1 ||
            !AppendPath(link, STR_SENDTO_FOLDER)) {
            return FALSE;
        }
    }
    return AppendPath(link, STR_LINK_NAME);
}

/* Sets the shortcut's properties and saves it; FALSE when any step fails. */
static BOOL SaveShortcut(IShellLinkA* shellLink, LPCSTR target, LPCSTR folder, LPCWSTR link) {
    IPersistFile* persistFile = NULL;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, (void**)&persistFile)) ||
        persistFile == NULL) {
        return FALSE;
    }
    BOOL saved = SUCCEEDED(shellLink->SetPath(target)) &&
                 SUCCEEDED(shellLink->SetDescription("")) &&
                 SUCCEEDED(shellLink->SetWorkingDirectory(folder)) &&
                 SUCCEEDED(shellLink->SetArguments("")) &&
                 SUCCEEDED(shellLink->SetIconLocation(target, 0)) &&
                 SUCCEEDED(persistFile->Save(link, TRUE));
    persistFile->Release();
    return saved;
}

BOOL InstallSendToShortcut(void) {
    CHAR target[SHORTCUT_PATH_SIZE];
    CHAR folder[SHORTCUT_PATH_SIZE];
    CHAR link[SHORTCUT_PATH_SIZE];
    WCHAR wideLink[MAX_PATH];
    if (!GetTargetPaths(target, folder) || !GetLinkPath(link) ||
        MultiByteToWideChar(CP_ACP, 0, link, -1, wideLink, MAX_PATH) == 0) {
        return FALSE;
    }

    BOOL saved = FALSE;
    HRESULT com = CoInitialize(NULL);
    if (SUCCEEDED(com)) {
        IShellLinkA* shellLink = NULL;
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       (void**)&shellLink)) &&
            shellLink != NULL) {
            saved = SaveShortcut(shellLink, target, folder, wideLink);
            shellLink->Release();
        }
        CoUninitialize();
    }
    return saved;
}

void OfferSendToShortcut(void) {
    MessageBoxA(PlayerState.window, STR_NOTICE, PRODUCT_NAME, MB_OK);
    if (MessageBoxA(PlayerState.window, STR_QUESTION, PRODUCT_NAME, MB_YESNO) != IDYES) {
        return;
    }
    BOOL added = InstallSendToShortcut();
    MessageBoxA(PlayerState.window, added ? STR_ADDED : STR_NOT_ADDED, PRODUCT_NAME, MB_OK);
}
