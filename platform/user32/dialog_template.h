// dialog_template.h: the standard dialog template (DLGTEMPLATE and its DLGITEMTEMPLATEs) as the
// resource compiler stores it, read into plain data.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace user32 {

// A field that is either an ordinal (0xFFFF, then the number) or a NUL-terminated UTF-16 string.
struct SzOrOrd {
    bool is_ordinal = false;
    std::uint16_t ordinal = 0;
    std::u16string text;
};

// What the dialog and each control have: styles, and position and size in dialog units.
struct TemplatePlace {
    DWORD style = 0;
    DWORD ex_style = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
};

struct DialogItemTemplate : TemplatePlace {
    std::uint16_t id = 0;
    SzOrOrd window_class; // ordinal 0x0080 button, 0x0082 static, ...
    SzOrOrd title;        // a static icon's names its icon by ordinal
    std::vector<unsigned char> creation_data;
};

struct DialogTemplate : TemplatePlace {
    SzOrOrd menu;         // empty string: none
    SzOrOrd window_class; // empty string: the default dialog class
    std::u16string title;
    std::uint16_t point_size = 0; // with DS_SETFONT only
    std::u16string face;
    std::vector<DialogItemTemplate> items;
};

// The predefined control classes' ordinals.
constexpr std::uint16_t kButtonClass = 0x0080;
constexpr std::uint16_t kStaticClass = 0x0082;

// Reads a plain dialog template; nothing when it is malformed or the extended form (DLGTEMPLATEEX,
// which the program's resources never hold).
std::optional<DialogTemplate> read_dialog_template(const unsigned char* data, std::size_t size);

} // namespace user32
