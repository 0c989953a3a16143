// bytes.h: little-endian fields of the platform's binary records (.res files, menu templates,
// icon directories), read from unaligned bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace core {

inline std::uint16_t read_u16(const unsigned char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint32_t read_u32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace core
