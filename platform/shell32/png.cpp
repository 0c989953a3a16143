// png.cpp: PNG encoding of an icon image: the signature, IHDR, one zlib-compressed IDAT of
// filter-free RGBA rows, and IEND, each chunk with its CRC.
#include "shell32/png.h"

#include <zlib.h>

#include <cstdint>

namespace shell32 {
namespace {

void put_u32_be(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

void chunk(std::string& out, const char type[4], const std::string& data) {
    put_u32_be(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put_u32_be(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                     static_cast<uInt>(body.size()))));
}

} // namespace

std::string encode_png(const user32::IconImage& image) {
    std::string rows;
    for (int y = 0; y < image.height; y++) {
        rows += '\0'; // filter type None
        for (int x = 0; x < image.width; x++) {
            const std::uint32_t argb = image.argb[static_cast<std::size_t>(y) * image.width + x];
            rows += static_cast<char>((argb >> 16) & 0xFF);
            rows += static_cast<char>((argb >> 8) & 0xFF);
            rows += static_cast<char>(argb & 0xFF);
            rows += static_cast<char>(argb >> 24);
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    packed.resize(packed_size);

    std::string header;
    put_u32_be(header, static_cast<std::uint32_t>(image.width));
    put_u32_be(header, static_cast<std::uint32_t>(image.height));
    header += '\x08';               // bits per sample
    header += '\x06';               // colour type: RGBA
    header += std::string(3, '\0'); // deflate, adaptive filtering, no interlace

    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

} // namespace shell32
