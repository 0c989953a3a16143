// directory.cpp: the current directory and the Windows directory.
#include <windows.h>

#include "core/core_private.h"
#include "kernel32/error.h"
#include "kernel32/buffer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The process's current directory as the file system names it, or empty.
std::string current_directory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string data_home() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : "/";
    }
    return std::string(home) + "/.local/share";
}

// Makes the folder and the folders above it; true when it is there.
bool make_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The layer's Windows directory. Like a new profile, it is made with its "SendTo" folder the first
// time it is asked for; once it exists it is left as the user keeps it.
std::string windows_directory() {
    const std::string windows = data_home() + "/nalvo-platform/windows";
    struct stat st {};
    if (stat(windows.c_str(), &st) != 0 && make_folders(windows)) {
        mkdir((windows + "/SendTo").c_str(), 0700);
    }
    return windows;
}

} // namespace

// GetCurrentDirectoryA
extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    core::TraceCall trace("kernel32", "GetCurrentDirectoryA");
    trace.num(nBufferLength).ptr(lpBuffer);
    const std::string cwd = current_directory();
    if (cwd.empty()) {
        kernel32::set_last_error(ERROR_PATH_NOT_FOUND);
        return trace.ret_num(DWORD{0});
    }
    return trace.ret_num(kernel32::copy_or_size(core::name_to_cp932(cwd), lpBuffer, nBufferLength));
}

// GetWindowsDirectoryA
// Layer difference: a per-user folder of the layer under the XDG data directory, not a system one.
extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    core::TraceCall trace("kernel32", "GetWindowsDirectoryA");
    trace.ptr(lpBuffer).num(uSize);
    return trace.ret_num(
        kernel32::copy_or_size(core::name_to_cp932(windows_directory()), lpBuffer, uSize));
}
