// icon.cpp: LoadIconA and LoadCursorA. Icons are decoded once from the group-icon resource and
// its icon images (DIBs with an AND mask) into ARGB pixels the tray and the GTK module can use.
#include "user32_private.h"

#include "handles.h"
#include "window.h"
#include "resources.h"

#include "core/core_private.h"

#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace user32 {
namespace {

// The fields read of the records in an icon resource, by the platform's names: their byte offsets.
// BITMAPINFOHEADER, the header of each image's DIB (biHeight counts the XOR and AND halves):
constexpr std::size_t kBiSize = 0;
constexpr std::size_t kBiWidth = 4;
constexpr std::size_t kBiHeight = 8;
constexpr std::size_t kBiBitCount = 14;
constexpr std::size_t kBiClrUsed = 32;
constexpr std::size_t kBitmapInfoHeaderSize = 40;
// The group-icon resource: a GRPICONDIR (idReserved, idType, idCount) and idCount entries
// GRPICONDIRENTRY, whose nID names the RT_ICON resource of the image.
constexpr std::size_t kIdCount = 4;
constexpr std::size_t kGrpIconDirSize = 6;
constexpr std::size_t kEntryNId = 12;
constexpr std::size_t kGrpIconDirEntrySize = 14;
// A palette entry, RGBQUAD: blue, green, red, reserved.
constexpr std::size_t kRgbQuadSize = 4;

// A DIB of 1, 4, 8, 24 or 32 bits with its palette and AND mask; height counts both halves.
bool decode_dib(const unsigned char* p, std::size_t size, IconImage* out) {
    if (size < kBitmapInfoHeaderSize || core::read_u32(p + kBiSize) < kBitmapInfoHeaderSize) {
        return false;
    }
    std::uint32_t header = core::read_u32(p + kBiSize);
    std::int32_t width = static_cast<std::int32_t>(core::read_u32(p + kBiWidth));
    std::int32_t height = static_cast<std::int32_t>(core::read_u32(p + kBiHeight)) / 2;
    std::uint16_t bits = core::read_u16(p + kBiBitCount);
    std::uint32_t colors = core::read_u32(p + kBiClrUsed);
    if (width <= 0 || height <= 0 || width > 256 || height > 256) {
        return false;
    }
    // Only the depths an icon can have: a palette index of any other width would straddle bytes.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return false;
    }
    if (bits <= 8 && colors == 0) {
        colors = 1u << bits;
    }
    if (bits > 8) {
        colors = 0;
    }
    std::size_t palette_at = header;
    std::size_t xor_at = palette_at + colors * kRgbQuadSize;
    std::size_t xor_stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    std::size_t and_at = xor_at + xor_stride * static_cast<std::size_t>(height);
    std::size_t and_stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    if (and_at + and_stride * static_cast<std::size_t>(height) > size) {
        return false;
    }
    out->width = width;
    out->height = height;
    out->argb.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; y++) {
        // Rows are stored bottom-up.
        const unsigned char* row =
            p + xor_at + xor_stride * static_cast<std::size_t>(height - 1 - y);
        const unsigned char* mask =
            p + and_at + and_stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; x++) {
            std::uint32_t rgb = 0;
            std::uint32_t alpha = 0xFF;
            if (bits <= 8) {
                unsigned index = 0;
                std::size_t bit = static_cast<std::size_t>(x) * bits;
                index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (index < colors) {
                    const unsigned char* c = p + palette_at + index * kRgbQuadSize;
                    rgb = (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[1]} << 8) | c[0];
                }
            } else if (bits == 24 || bits == 32) {
                const unsigned char* c = row + static_cast<std::size_t>(x) * (bits / 8);
                rgb = (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[1]} << 8) | c[0];
                if (bits == 32) {
                    alpha = c[3];
                }
            }
            if ((mask[x / 8] >> (7 - x % 8)) & 1) {
                alpha = 0; // the mask's set bits are transparent
            }
            out->argb[static_cast<std::size_t>(y) * width + x] = (alpha << 24) | rgb;
        }
    }
    return true;
}

std::unique_ptr<Icon> decode_group(HINSTANCE module, LPCSTR name) {
    ResourceBytes group = find_resource(module, RT_GROUP_ICON, name);
    if (group.size < kGrpIconDirSize) {
        return nullptr;
    }
    std::uint16_t count = core::read_u16(group.data + kIdCount);
    auto icon = std::make_unique<Icon>();
    for (std::uint16_t i = 0; i < count; i++) {
        std::size_t at = kGrpIconDirSize + static_cast<std::size_t>(i) * kGrpIconDirEntrySize;
        if (at + kGrpIconDirEntrySize > group.size) {
            break;
        }
        std::uint16_t id = core::read_u16(group.data + at + kEntryNId);
        ResourceBytes image = find_resource(module, RT_ICON, MAKEINTRESOURCEA(id));
        IconImage decoded;
        if (image.data != nullptr && decode_dib(image.data, image.size, &decoded)) {
            icon->images.push_back(std::move(decoded));
        }
    }
    if (icon->images.empty()) {
        return nullptr;
    }
    return icon;
}

struct IconTable {
    std::map<HICON, std::unique_ptr<Icon>> icons;
    std::map<std::pair<HINSTANCE, std::uintptr_t>, HICON> loaded;
};

IconTable& table() {
    static IconTable t;
    return t;
}

} // namespace

// The platform shares one handle per loaded icon resource, so loading again gives the same one.
HICON load_icon(HINSTANCE module, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) {
        return nullptr; // the program names its icons by number
    }
    auto key = std::make_pair(module, reinterpret_cast<std::uintptr_t>(name));
    if (auto it = table().loaded.find(key); it != table().loaded.end()) {
        return it->second;
    }
    std::unique_ptr<Icon> icon;
    if (module == nullptr) {
        icon = std::make_unique<Icon>(); // a system icon or cursor: a handle with no pixels
    } else {
        icon = decode_group(module, name);
    }
    if (!icon) {
        return nullptr;
    }
    HICON handle = new_handle<HICON>();
    table().icons[handle] = std::move(icon);
    table().loaded[key] = handle;
    return handle;
}

const Icon* icon_from_handle(HICON icon) {
    auto it = table().icons.find(icon);
    return it == table().icons.end() ? nullptr : it->second.get();
}

HICON class_icon(HWND window) {
    Window* w = window_from_handle(window);
    return w ? w->class_icon : nullptr;
}

const Icon* module_icon(HINSTANCE module, int index) {
    const auto groups = resource_numbers(module, RT_GROUP_ICON);
    if (module == nullptr || index < 0 || static_cast<std::size_t>(index) >= groups.size()) {
        return nullptr;
    }
    return icon_from_handle(load_icon(module, MAKEINTRESOURCEA(groups[index])));
}

} // namespace user32

// LoadIconA
extern "C" HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    HICON icon = user32::load_icon(hInstance, lpIconName);
    return core::TraceCall("user32", "LoadIconA").ptr(hInstance).resource(lpIconName).ret_hex(icon);
}

// LoadCursorA: only the system's cursors; the layer's windows never show one.
extern "C" HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    HCURSOR cursor = hInstance == nullptr ? user32::load_icon(nullptr, lpCursorName) : nullptr;
    return core::TraceCall("user32", "LoadCursorA")
        .ptr(hInstance)
        .resource(lpCursorName)
        .ret_hex(cursor);
}
