// gst_util.h: owners for GStreamer's reference-counted objects, and GStreamer's start-up.
#pragma once

#include <gst/gst.h>

#include <memory>

namespace winmm {

struct GstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
template <class T> using GstOwned = std::unique_ptr<T, GstObjectUnref>;

struct GstMessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using GstMessageOwned = std::unique_ptr<GstMessage, GstMessageUnref>;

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

// Starts GStreamer once; false when it cannot start (the media device then cannot open).
bool gst_started();

} // namespace winmm
