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

std::string beside_program(const std::string& name) {
    const std::filesystem::path binary = program_path();
    return binary.empty() ? std::string() : (binary.parent_path() / name).string();
}

std::string program_name() {
    return std::filesystem::path(program_path()).filename().string();
}

} // namespace core
