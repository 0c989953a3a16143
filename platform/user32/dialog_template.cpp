// dialog_template.cpp: reads a standard dialog template. The header is followed by the menu, the
// class and the title, the font when DS_SETFONT is set, then the items, each starting on a
// DWORD boundary counted from the template's start.
#include "dialog_template.h"

#include "core/core_private.h"

namespace user32 {
namespace {

class Reader {
  public:
    Reader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }

    std::uint16_t u16() { return number<std::uint16_t>(); }
    std::uint32_t u32() { return number<std::uint32_t>(); }
    short s16() { return static_cast<short>(u16()); }

    std::u16string string() {
        std::u16string out;
        for (std::uint16_t c = u16(); ok_ && c != 0; c = u16()) {
            out += static_cast<char16_t>(c);
        }
        return out;
    }

    SzOrOrd sz_or_ord() {
        SzOrOrd field;
        if (need(2) && core::read_u16(data_ + at_) == 0xFFFF) {
            u16();
            field.is_ordinal = true;
            field.ordinal = u16();
        } else {
            field.text = string();
        }
        return field;
    }

    std::vector<unsigned char> bytes(std::size_t n) {
        if (!need(n)) {
            return {};
        }
        std::vector<unsigned char> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }

    void align4() { at_ = (at_ + 3) & ~static_cast<std::size_t>(3); }

  private:
    template <class T> T number() {
        if (!need(sizeof(T))) {
            return 0;
        }
        const T v = sizeof(T) == 2 ? core::read_u16(data_ + at_) : core::read_u32(data_ + at_);
        at_ += sizeof(T);
        return v;
    }

    bool need(std::size_t n) {
        if (!ok_ || at_ + n > size_) {
            ok_ = false;
        }
        return ok_;
    }

    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The styles, then (the dialog's header has its item count between) the position and size.
void read_place(Reader& r, TemplatePlace* place, std::uint16_t* count) {
    place->style = r.u32();
    place->ex_style = r.u32();
    if (count != nullptr) {
        *count = r.u16();
    }
    place->x = r.s16();
    place->y = r.s16();
    place->cx = r.s16();
    place->cy = r.s16();
}

DialogItemTemplate read_item(Reader& r) {
    DialogItemTemplate item;
    r.align4();
    read_place(r, &item, nullptr);
    item.id = r.u16();
    item.window_class = r.sz_or_ord();
    item.title = r.sz_or_ord();
    // The creation data's size counts the size word itself.
    const std::uint16_t extra = r.u16();
    if (extra > 2) {
        item.creation_data = r.bytes(extra - 2u);
    }
    return item;
}

} // namespace

std::optional<DialogTemplate> read_dialog_template(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size < 18) {
        return std::nullopt;
    }
    // DLGTEMPLATEEX starts with version 1 and the signature 0xFFFF.
    if (core::read_u16(data) == 1 && core::read_u16(data + 2) == 0xFFFF) {
        return std::nullopt;
    }
    Reader r(data, size);
    DialogTemplate t;
    std::uint16_t count = 0;
    read_place(r, &t, &count);
    t.menu = r.sz_or_ord();
    t.window_class = r.sz_or_ord();
    t.title = r.string();
    if (t.style & DS_SETFONT) {
        t.point_size = r.u16();
        t.face = r.string();
    }
    for (std::uint16_t i = 0; i < count && r.ok(); i++) {
        t.items.push_back(read_item(r));
    }
    if (!r.ok()) {
        return std::nullopt;
    }
    return t;
}

} // namespace user32
