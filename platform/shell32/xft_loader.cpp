// xft_loader.cpp: loads Xft once, on first use.
#include "xft_loader.h"

#include <dlfcn.h>

namespace shell32 {
namespace {

// Takes the pointer's type from the field passed in, so each entry of XftCalls keeps the signature
// in Xft's header.
template <class F> bool bind(void* library, const char* name, F& call) {
    call = reinterpret_cast<F>(dlsym(library, name));
    return call != nullptr;
}

// Note: never unloaded; fontconfig's caches live as long as the process anyway.
const XftCalls* load() {
    // RTLD_LOCAL keeps Xft's symbols out of the lookup for libraries loaded later.
    void* library = dlopen("libXft.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static XftCalls calls{};
    // Stops at the first name not found; the table is then withheld whole, so callers need to test
    // only the table for null.
    bool ok = bind(library, "XftFontOpenName", calls.font_open_name) &&
              bind(library, "XftFontClose", calls.font_close) &&
              bind(library, "XftDrawCreate", calls.draw_create) &&
              bind(library, "XftDrawDestroy", calls.draw_destroy) &&
              bind(library, "XftColorAllocValue", calls.color_alloc_value) &&
              bind(library, "XftColorFree", calls.color_free) &&
              bind(library, "XftTextExtentsUtf8", calls.text_extents_utf8) &&
              bind(library, "XftDrawStringUtf8", calls.draw_string_utf8);
    return ok ? &calls : nullptr;
}

} // namespace

const XftCalls* xft() {
    // Initialised once, even with several threads calling; a failed load is remembered as null and
    // not tried again.
    static const XftCalls* const calls = load();
    return calls;
}

} // namespace shell32
