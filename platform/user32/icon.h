// icon.h: icons decoded from the group-icon and icon resources.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace user32 {

// One image of an icon: pixels as ARGB32 (alpha in the top byte), top row first.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

struct Icon {
    std::vector<IconImage> images; // every image of the group, in the group's order
};

// The icon behind a handle, or null.
const Icon* icon_from_handle(HICON icon);

// The class icon of a window (WNDCLASSA.hIcon), or null.
HICON class_icon(HWND window);

} // namespace user32
