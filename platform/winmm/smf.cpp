// smf.cpp: walks the chunks of a Standard MIDI File: "MThd" with its format, track count and
// division, then chunks of a four-byte type and a big-endian length; the tracks are "MTrk".
#include "smf.h"

#include <cstdint>

namespace winmm {
namespace {

std::uint32_t be32(std::string_view b, size_t at) {
    auto byte = [&](size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]));
    };
    return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
}

std::uint32_t be16(std::string_view b, size_t at) {
    auto byte = [&](size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i]));
    };
    return byte(at) << 8 | byte(at + 1);
}

constexpr size_t kChunkHeader = 8;
constexpr std::uint32_t kHeaderLength = 6;

} // namespace

SmfShape smf_shape(std::string_view bytes) {
    if (bytes.substr(0, 4) != "MThd") {
        return SmfShape::not_midi;
    }
    if (bytes.size() < kChunkHeader + kHeaderLength) {
        return SmfShape::damaged;
    }
    const std::uint32_t header_length = be32(bytes, 4);
    if (header_length < kHeaderLength || header_length > bytes.size() - kChunkHeader) {
        return SmfShape::damaged;
    }
    const std::uint32_t tracks = be16(bytes, 10);
    if (tracks == 0) {
        return SmfShape::damaged;
    }
    // Chunks of other types may stand between the tracks; they are skipped, as readers must.
    size_t at = kChunkHeader + header_length;
    std::uint32_t found = 0;
    while (found < tracks) {
        if (bytes.size() - at < kChunkHeader) {
            return SmfShape::damaged;
        }
        const std::uint32_t length = be32(bytes, at + 4);
        if (length > bytes.size() - at - kChunkHeader) {
            return SmfShape::damaged;
        }
        if (bytes.substr(at, 4) == "MTrk") {
            found++;
        }
        at += kChunkHeader + length;
    }
    return SmfShape::whole;
}

} // namespace winmm
