// folders.cpp: SHGetFolderPathA for the user's Send To folder, kept in the layer's profile folder
// under the XDG data directory.
#include <shlobj.h>

#include "shell32/folders.h"

#include "core/core_private.h"
#include "kernel32/kernel32_private.h"

#include <sys/stat.h>

#include <cstring>

namespace shell32 {
namespace {

bool is_folder(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string profile_folder() {
    return kernel32::layer_home() + "/profile";
}

} // namespace

std::string send_to_folder() {
    const std::string profile = profile_folder();
    struct stat st{};
    if (lstat(profile.c_str(), &st) != 0 && kernel32::make_folders(profile)) {
        kernel32::make_folders(profile + "/SendTo");
    }
    return profile + "/SendTo";
}

} // namespace shell32

// SHGetFolderPathA: CSIDL_SENDTO only, with or without CSIDL_FLAG_CREATE.
// Layer difference: the folder is "profile/SendTo" in the layer's folder under the XDG data
// directory; the token and the flags (current or default path) are not examined.
extern "C" HRESULT WINAPI SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags,
                                           LPSTR pszPath) {
    core::TraceCall trace("shell32", "SHGetFolderPathA");
    trace.ptr(hwnd).hex(static_cast<unsigned>(csidl)).ptr(hToken).hex(dwFlags).ptr(pszPath);
    if (pszPath == nullptr) {
        return trace.ret_hex(E_INVALIDARG);
    }
    pszPath[0] = '\0';
    if ((csidl & ~CSIDL_FLAG_CREATE) != CSIDL_SENDTO) {
        return trace.ret_hex(E_INVALIDARG);
    }
    const std::string folder = shell32::send_to_folder();
    if ((csidl & CSIDL_FLAG_CREATE) != 0) {
        kernel32::make_folders(folder);
    }
    // The ANSI call's answer for a folder that isn't there.
    if (!shell32::is_folder(folder)) {
        return trace.ret_hex(E_FAIL);
    }
    const std::string path = core::name_to_cp932(folder);
    if (path.size() >= MAX_PATH) {
        return trace.ret_hex(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    }
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return trace.ret_hex(S_OK);
}
