// mp3_gapless.cpp: the MPEG audio frame header, the Info tag behind the frame's side information,
// and the delay and padding, 12 bits each, 21 bytes into LAME's extension.
#include "mp3_gapless.h"

#include <array>

namespace winmm {
namespace {

constexpr std::size_t kId3HeaderSize = 10;
constexpr std::size_t kFrameHeaderSize = 4;
constexpr std::size_t kTocSize = 100;
constexpr std::size_t kDelayAt = 21; // in LAME's extension, after its 9-byte encoder name
enum TagFlags : std::uint32_t { kFrames = 1, kBytes = 2, kToc = 4, kQuality = 8 };

std::uint8_t at(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

std::uint32_t be32(std::string_view bytes, std::size_t i) {
    return std::uint32_t{at(bytes, i)} << 24 | std::uint32_t{at(bytes, i + 1)} << 16 |
           std::uint32_t{at(bytes, i + 2)} << 8 | at(bytes, i + 3);
}

} // namespace

// After an ID3v2 tag (its size in 7-bit bytes), if any.
std::optional<std::size_t> mp3_first_frame(std::string_view head) {
    if (head.size() < kId3HeaderSize || head.substr(0, 3) != "ID3") {
        return 0;
    }
    std::size_t size = 0;
    for (std::size_t i = 6; i < 10; i++) {
        if (at(head, i) & 0x80) {
            return std::nullopt;
        }
        size = size << 7 | at(head, i);
    }
    const bool footer = (at(head, 5) & 0x10) != 0;
    return kId3HeaderSize + size + (footer ? kId3HeaderSize : 0);
}

std::uint64_t Mp3Gapless::samples() const {
    const std::uint64_t all = std::uint64_t{frames} * samples_per_frame;
    const std::uint64_t silence = std::uint64_t{delay} + padding;
    return all > silence ? all - silence : 0;
}

std::optional<Mp3Gapless> read_mp3_gapless(std::string_view f) {
    if (f.size() < kFrameHeaderSize) {
        return std::nullopt;
    }
    // Sync, then layer III of MPEG 1, 2 or 2.5.
    if (at(f, 0) != 0xFF || (at(f, 1) & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int version = (at(f, 1) >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    const int layer = (at(f, 1) >> 1) & 3;   // 1: layer III
    const int rate_index = (at(f, 2) >> 2) & 3;
    if (version == 1 || layer != 1 || rate_index == 3) {
        return std::nullopt;
    }
    constexpr std::array<std::uint32_t, 3> kRates{44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const bool mono = ((at(f, 3) >> 6) & 3) == 3;
    Mp3Gapless g;
    g.rate = kRates[static_cast<std::size_t>(rate_index)] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    g.samples_per_frame = mpeg1 ? 1152 : 576;
    const std::size_t side_info = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t i = kFrameHeaderSize + side_info;
    if (f.size() < i + 8 || (f.substr(i, 4) != "Info" && f.substr(i, 4) != "Xing")) {
        return std::nullopt;
    }
    const std::uint32_t flags = be32(f, i + 4);
    i += 8;
    if (!(flags & kFrames) || f.size() < i + 4) {
        return std::nullopt;
    }
    g.frames = be32(f, i);
    i += 4;
    i += (flags & kBytes ? 4 : 0) + (flags & kToc ? kTocSize : 0) + (flags & kQuality ? 4 : 0);
    // LAME's extension, as LAME writes it and ffmpeg after it.
    if (f.size() < i + kDelayAt + 3) {
        return std::nullopt;
    }
    const std::string_view encoder = f.substr(i, 4);
    if (encoder != "LAME" && encoder != "Lavf" && encoder != "Lavc") {
        return std::nullopt;
    }
    const std::size_t d = i + kDelayAt;
    g.delay = std::uint32_t{at(f, d)} << 4 | at(f, d + 1) >> 4;
    g.padding = (std::uint32_t{at(f, d + 1)} & 0x0F) << 8 | at(f, d + 2);
    return g;
}

} // namespace winmm
