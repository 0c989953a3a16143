// tray_image.h: the picture a tray icon shows at the size its slot has: the nearest of the images
// the icon offers, scaled smoothly.
#pragma once

#include "notifyicon_backend.h"

namespace shell32 {

// The image nearest in size to a square slot of side size: the tray icon's own images first,
// then the class icon's; of two as near, the larger (it loses less when scaled). Null when the
// icon has no image.
const user32::IconImage* nearest_image(const TrayIconData& data, int size);

// The image scaled to width x height with a triangle filter on premultiplied pixels: bilinear
// when it grows, averaging over each target pixel's footprint when it shrinks. Straight ARGB in
// and out.
user32::IconImage scale_smoothly(const user32::IconImage& source, int width, int height);

} // namespace shell32
