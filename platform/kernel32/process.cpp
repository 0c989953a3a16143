// process.cpp: the process as the program sees it: its command line and its module.
#include "kernel32/kernel32_private.h"

#include <windows.h>

#include "core/core_private.h"
#include "kernel32/error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace kernel32 {
namespace {

// The command line, once built. set_args replaces it; otherwise it lives as long as the process.
std::optional<std::string>& command_line() {
    static std::optional<std::string> line;
    return line;
}

// An argument as the command line carries it. The line has no way to escape a double quote, so
// name_to_cp932 gives one inside an argument a user-defined code instead.
std::string quoted_argument(std::string_view arg) {
    std::string text = core::name_to_cp932(arg);
    if (arg.empty() || arg.find_first_of(" \t") != std::string_view::npos) {
        return '"' + text + '"';
    }
    return text;
}

std::string build_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += quoted_argument(args[i]);
    }
    return line;
}

// The arguments the kernel gave the process, for a process whose entry never called set_args.
std::vector<std::string> args_from_proc() {
    // Read with plain calls: a stream would link the whole of the C++ locale into the program.
    std::string all;
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char chunk[4096];
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got > 0) {
                all.append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                break;
            }
        }
        close(fd);
    }
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return args;
}

} // namespace

void set_args(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    command_line() = build_command_line(args);
}

void set_command_line(std::string_view cp932_line) {
    command_line() = std::string(cp932_line);
}

HINSTANCE module_instance() {
    return reinterpret_cast<HINSTANCE>(core::kModuleInstanceHandle);
}

} // namespace kernel32

// GetCommandLineA
// Layer difference: argv[0] is quoted by the same rule as the arguments, as a starter on the
// platform quotes a program path that holds a blank.
extern "C" LPSTR WINAPI GetCommandLineA(void) {
    auto& line = kernel32::command_line();
    if (!line) {
        line = kernel32::build_command_line(kernel32::args_from_proc());
    }
    core::TraceCall trace("kernel32", "GetCommandLineA");
    if (core::trace_active()) {
        trace.ret(core::TraceValue::text(core::cp932_to_utf8(*line)));
    }
    return line->data();
}

// GetModuleHandleA
// Layer difference: the program is the only module; any name finds nothing.
extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    HMODULE module = nullptr;
    if (lpModuleName == nullptr) {
        module = kernel32::module_instance();
    } else {
        kernel32::set_last_error(ERROR_MOD_NOT_FOUND);
    }
    return core::TraceCall("kernel32", "GetModuleHandleA").str(lpModuleName).ret_hex(module);
}

// GetModuleFileNameA
// The executable's path, truncated to fit with its NUL when the buffer is short; a truncation
// never splits a double-byte character.
extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    core::TraceCall trace("kernel32", "GetModuleFileNameA");
    trace.hex(reinterpret_cast<std::uintptr_t>(hModule)).ptr(lpFilename).num(nSize);
    if (hModule != nullptr && hModule != kernel32::module_instance()) {
        kernel32::set_last_error(ERROR_MOD_NOT_FOUND);
        return trace.ret_num(DWORD{0});
    }
    const std::string exe = core::program_path();
    if (exe.empty() || lpFilename == nullptr || nSize == 0) {
        kernel32::set_last_error(exe.empty() ? ERROR_MOD_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return trace.ret_num(DWORD{0});
    }
    const std::string path = core::name_to_cp932(exe);
    if (path.size() < nSize) {
        path.copy(lpFilename, path.size());
        lpFilename[path.size()] = '\0';
        kernel32::set_last_error(ERROR_SUCCESS);
        return trace.ret_num(static_cast<DWORD>(path.size()));
    }
    const std::string cut = core::cp932_prefix(path, nSize - 1);
    cut.copy(lpFilename, cut.size());
    lpFilename[cut.size()] = '\0';
    kernel32::set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return trace.ret_num(nSize);
}
