// glib_owned.h: owners for what GLib hands out (objects, variants, errors, strings, main-context
// sources), one of each for the whole layer.
#pragma once

#include <glib-object.h>

#include <memory>

namespace core {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GObjectOwned = std::unique_ptr<T, GObjectUnref>;

struct GVariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantOwned = std::unique_ptr<GVariant, GVariantUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorOwned = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharOwned = std::unique_ptr<gchar, GFree>;

// A main-context source attached by us: destroyed (detached) and released together.
struct GSourceRelease {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
using GSourceOwned = std::unique_ptr<GSource, GSourceRelease>;

} // namespace core
