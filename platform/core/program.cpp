// program.cpp: the running program's path and name, from the kernel.
#include "program.h"

#include <filesystem>
#include <system_error>

namespace core {

std::string program_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string program_name() {
    return std::filesystem::path(program_path()).filename().string();
}

} // namespace core
