// menu_label.cpp: a menu item's text as the desktop's menus show it.
#include "user32_private.h"

#include "core/core_private.h"

#include <string>

namespace user32 {
namespace {

// A control character as the glyph that pictures it (U+2400-U+241F, U+2421 for DEL).
void append_control_picture(std::string& out, unsigned char c) {
    const unsigned code = c == 0x7F ? 0x2421 : 0x2400 + c;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

} // namespace

// Converted before the marks are looked at, since '_' (0x5F) is also a trail byte of code page
// 932. A control character (a line break in a file's name) shows as its picture. GTK and the
// dbusmenu protocol mark mnemonics alike.
// Note: the accelerator text after a tab is shown after a gap, not in a column of its own.
std::string menu_label(const std::string& cp932) {
    const std::string utf8 = core::cp932_to_display_utf8(cp932);
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '&') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
                out += '&';
                ++i;
            } else if (i + 1 < utf8.size()) {
                out += '_';
            }
        } else if (c == '_') {
            out += "__";
        } else if (c == '\t') {
            out += "    ";
        } else if ((c >= 0 && c < 0x20) || c == 0x7F) {
            append_control_picture(out, static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace user32
