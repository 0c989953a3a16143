// xft_loader.h: Xft, loaded the first time a tooltip shows. Linked in, Xft and the font libraries
// it brings (fontconfig, FreeType, their image and compression libraries) would be mapped into
// every process, also one that only plays and is never hovered.
#pragma once

#include <X11/Xft/Xft.h>

namespace shell32 {

// The calls of Xft the tooltip makes.
struct XftCalls {
    decltype(&XftFontOpenName) font_open_name;
    decltype(&XftFontClose) font_close;
    decltype(&XftDrawCreate) draw_create;
    decltype(&XftDrawDestroy) draw_destroy;
    decltype(&XftColorAllocValue) color_alloc_value;
    decltype(&XftColorFree) color_free;
    decltype(&XftTextExtentsUtf8) text_extents_utf8;
    decltype(&XftDrawStringUtf8) draw_string_utf8;
};

// Xft's calls, loaded once and kept for the process's life; null when the library can't be
// loaded (the tooltip then shows nothing).
const XftCalls* xft();

} // namespace shell32
