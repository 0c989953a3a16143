// buffer.h: how kernel32's string queries hand a result to the caller's buffer.
#pragma once

#include <windows.h>

#include <cstring>
#include <string_view>

namespace kernel32 {

// The rule of GetCurrentDirectoryA and GetWindowsDirectoryA: the length without the NUL when the
// text fits with its NUL, otherwise the size needed with the NUL and the buffer left as it was.
inline DWORD copy_or_size(std::string_view text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size <= text.size()) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

} // namespace kernel32
