// gst_util.h: owners for GStreamer's reference-counted objects (GLib's own are core's), and
// GStreamer's start-up.
#pragma once

#include "core/core_private.h"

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

// Starts GStreamer once; false when it cannot start (the media device then cannot open). Waits
// for a start that start_gstreamer_early() began.
bool gst_started();

} // namespace winmm
