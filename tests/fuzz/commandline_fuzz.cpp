// commandline_fuzz.cpp: the command-line tail and the path taken from it, on any command line and
// buffer size.
#include "fuzz_input.h"

#include "commandline.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line = fuzz::fields(data, size)[0];
    LPCSTR tail = CommandTail(line.c_str());
    FUZZ_CHECK(tail >= line.c_str() && tail <= line.c_str() + line.size());
    const int room = size == 0 ? 1 : 1 + data[size - 1] % 300;
    std::vector<char> path(static_cast<std::size_t>(room) + 16, '\x7f');
    if (PathFromTail(tail, path.data(), room)) {
        // The path and its end within the buffer, nothing written past it.
        FUZZ_CHECK(std::memchr(path.data(), '\0', static_cast<std::size_t>(room)) != nullptr);
    }
    for (std::size_t i = static_cast<std::size_t>(room); i < path.size(); ++i) {
        FUZZ_CHECK(path[i] == '\x7f');
    }
    return 0;
}
