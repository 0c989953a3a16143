// tray_image.cpp: choosing and scaling the tray icon's picture.
#include "tray_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace shell32 {
namespace {

// The source pixels one target pixel takes, and how much of each.
struct Tap {
    // May be negative, and first plus the number of weights may run past the source's end; the
    // reader of the taps clamps each position to the edge.
    int first = 0;
    std::vector<float> weights;
};

// One axis of the filter: for each of the target's pixels, its taps into the source's.
std::vector<Tap> taps(int from, int to) {
    // Growing 2 pixels to 4, target pixel 1 has its centre at 1.5 / 2 - 0.5 = 0.25 and takes 0.75
    // of source pixel 0 and 0.25 of pixel 1. Shrinking 4 to 2, support is 2 and pixel 0 takes
    // pixels -1 to 2 with 0.125, 0.375, 0.375 and 0.125. Both sizes must be above zero, which
    // scale_smoothly checks first.
    std::vector<Tap> out(static_cast<std::size_t>(to));
    const float scale = static_cast<float>(to) / static_cast<float>(from);
    // Widened when shrinking, so that every source pixel counts.
    const float support = scale < 1.0f ? 1.0f / scale : 1.0f;
    for (int i = 0; i < to; i++) {
        // Pixel centres lie at half positions, so the half is added before the division and taken
        // off after it; without it the picture would shift when scaled.
        const float centre = (static_cast<float>(i) + 0.5f) / scale - 0.5f;
        // The + 1 here and the - 1 below leave out pixels exactly support away, whose weight would
        // be zero.
        int first = static_cast<int>(std::floor(centre - support)) + 1;
        int last = static_cast<int>(std::ceil(centre + support)) - 1;
        Tap& tap = out[static_cast<std::size_t>(i)];
        float total = 0.0f;
        for (int s = first; s <= last; s++) {
            float w = 1.0f - std::abs(static_cast<float>(s) - centre) / support;
            w = std::max(w, 0.0f);
            tap.weights.push_back(w);
            total += w;
        }
        tap.first = first;
        // Weights are made to add up to 1, so that a plain area keeps its colour and opacity.
        for (float& w : tap.weights) {
            w = total > 0.0f ? w / total : 0.0f;
        }
    }
    return out;
}

using Pixel = std::array<float, 4>; // premultiplied a, r, g, b

Pixel premultiplied(std::uint32_t argb) {
    // Alpha runs from 0 to 1 while the colours keep their 0 to 255 scale, times alpha: 0x80FF0000
    // gives about 0.502 and 128 for red.
    const float a = static_cast<float>(argb >> 24) / 255.0f;
    return {a, a * static_cast<float>((argb >> 16) & 0xFF),
            a * static_cast<float>((argb >> 8) & 0xFF), a * static_cast<float>(argb & 0xFF)};
}

// Undoes premultiplied() after filtering. Half opaque red and half transparent white sum to alpha
// 0.5 and red 127.5, which comes out as 0x80FF0000: the hidden white leaves no pale fringe.
std::uint32_t straight(const Pixel& p) {
    const float a = std::clamp(p[0], 0.0f, 1.0f);
    auto channel = [a](float premultiplied_value) {
        // A fully transparent pixel has no colour to recover, and dividing by its alpha would
        // fail.
        if (a <= 0.0f) {
            return 0u;
        }
        return static_cast<std::uint32_t>(std::clamp(premultiplied_value / a, 0.0f, 255.0f) + 0.5f);
    };
    return static_cast<std::uint32_t>(a * 255.0f + 0.5f) << 24 | channel(p[1]) << 16 |
           channel(p[2]) << 8 | channel(p[3]);
}

} // namespace

// The result points into data's own lists, so it is good only while data lives and those lists
// stay unchanged.
const user32::IconImage* nearest_image(const TrayIconData& data, int size) {
    const user32::IconImage* best = nullptr;
    int best_distance = 0;
    // Both lists compete on distance alone, so a class icon's image wins when it is nearer. The
    // order matters only between images of equal side, where the first one met stays.
    for (const auto* images : {&data.images, &data.app_images}) {
        for (const auto& image : *images) {
            if (image.width <= 0 || image.height <= 0) {
                continue;
            }
            const int side = std::max(image.width, image.height);
            const int distance = std::abs(side - size);
            // For a slot of 24, sides 16 and 32 are both 8 away and 32 wins; for a slot of 22, 16
            // wins with 6 against 10.
            const bool nearer =
                best == nullptr || distance < best_distance ||
                (distance == best_distance && side > std::max(best->width, best->height));
            if (nearer) {
                best = &image;
                best_distance = distance;
            }
        }
    }
    return best;
}

user32::IconImage scale_smoothly(const user32::IconImage& source, int width, int height) {
    user32::IconImage out;
    // A size that isn't positive or a pixel buffer too short for its size yields an image left as
    // constructed. Past this check, the index arithmetic below stays inside source.argb.
    if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0 ||
        source.argb.size() < static_cast<std::size_t>(source.width) * source.height) {
        return out;
    }
    out.width = width;
    out.height = height;
    // Copied as it is, which also spares the pixels the rounding of a trip through premultiplied
    // values.
    if (width == source.width && height == source.height) {
        out.argb = source.argb;
        return out;
    }
    auto pixel_at = [&source](int x, int y) {
        x = std::clamp(x, 0, source.width - 1);
        y = std::clamp(y, 0, source.height - 1);
        return premultiplied(
            source.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(source.width) +
                        static_cast<std::size_t>(x)]);
    };
    // Across first, into a buffer the source's height tall, then down.
    const std::vector<Tap> across = taps(source.width, width);
    const std::vector<Tap> down = taps(source.height, height);
    // Stays premultiplied and in floats between the passes, so values are rounded once only, in
    // straight().
    std::vector<Pixel> rows(static_cast<std::size_t>(width) * source.height);
    for (int y = 0; y < source.height; y++) {
        for (int x = 0; x < width; x++) {
            const Tap& tap = across[static_cast<std::size_t>(x)];
            Pixel sum{};
            for (std::size_t k = 0; k < tap.weights.size(); k++) {
                const Pixel p = pixel_at(tap.first + static_cast<int>(k), y);
                for (int c = 0; c < 4; c++) {
                    sum[c] += p[c] * tap.weights[k];
                }
            }
            rows[static_cast<std::size_t>(y) * width + x] = sum;
        }
    }
    out.argb.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; y++) {
        const Tap& tap = down[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; x++) {
            Pixel sum{};
            for (std::size_t k = 0; k < tap.weights.size(); k++) {
                // Rows beyond the top or bottom repeat the edge row, as pixel_at does for the
                // source's columns.
                const int sy = std::clamp(tap.first + static_cast<int>(k), 0, source.height - 1);
                const Pixel& p = rows[static_cast<std::size_t>(sy) * width + x];
                for (int c = 0; c < 4; c++) {
                    sum[c] += p[c] * tap.weights[k];
                }
            }
            out.argb[static_cast<std::size_t>(y) * width + x] = straight(sum);
        }
    }
    return out;
}

} // namespace shell32
