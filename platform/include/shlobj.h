/* shlobj.h: the shell's headers as the program includes them: the shell link object and the
   user's shell folders. */
#ifndef NALVO_PLATFORM_SHLOBJ_H
#define NALVO_PLATFORM_SHLOBJ_H

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#define CSIDL_SENDTO 0x0009
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0

#ifndef RC_INVOKED

#ifdef __cplusplus
extern "C" {
#endif

HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);

#ifdef __cplusplus
}
#endif

#endif /* RC_INVOKED */

#endif
