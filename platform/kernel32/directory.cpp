// directory.cpp: the current directory and the Windows directory.
#include <windows.h>

#include "core/core_private.h"
#include "kernel32/error.h"
#include "kernel32/buffer.h"
#include "kernel32/kernel32_private.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

// The process's current directory as the file system names it, or empty.
std::string current_directory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

// The layer's Windows directory, made the first time it is asked for. As on the platform since the
// user's shell folders moved to the profile, it holds no "SendTo" folder (see shell32's folders).
std::string windows_directory() {
    const std::string windows = kernel32::layer_home() + "/windows";
    kernel32::make_folders(windows);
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
