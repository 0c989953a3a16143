// png.h: an icon image as a PNG file, for the desktop's icon theme.
#pragma once

#include "user32/user32_private.h"

#include <string>

namespace shell32 {

// The image as PNG bytes: 8-bit RGBA, not interlaced.
std::string encode_png(const user32::IconImage& image);

} // namespace shell32
