// gst_tags.cpp: a probe on the streaming thread; the device reads the tags on the main thread.
#include "gst_tags.h"

#include <mutex>
#include <utility>

namespace winmm {

// The probe and the watch each hold a share of this, so it lasts until both let go; the lock
// guards tags, which two threads use.
struct TagWatch::Seen {
    mutable std::mutex lock;
    MediaTags tags;
};

namespace {

GstPadProbeReturn on_event(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_TAG) {
        return GST_PAD_PROBE_OK;
    }
    GstTagList* list = nullptr;
    gst_event_parse_tag(event, &list);
    auto& seen = **static_cast<std::shared_ptr<TagWatch::Seen>*>(data);
    std::lock_guard<std::mutex> hold(seen.lock);
    for (auto [tag, field] :
         {std::pair{GST_TAG_TITLE, &seen.tags.title}, std::pair{GST_TAG_ARTIST, &seen.tags.artist},
          std::pair{GST_TAG_ALBUM, &seen.tags.album}}) {
        gchar* value = nullptr;
        // A missing or empty value leaves the field alone: a title from one list survives a later
        // list that carries only an artist.
        if (gst_tag_list_get_string(list, tag, &value) && value != nullptr && *value != '\0') {
            *field = value;
        }
        // The lookup hands over a copy, freed even when empty; g_free takes null.
        g_free(value);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

TagWatch::TagWatch(GstPad* pad)
    : seen_(std::make_shared<Seen>()), pad_(GST_PAD(gst_object_ref(pad))) {
    // The probe gets its own heap-held shared_ptr, which the lambda deletes once the probe goes.
    probe_ = gst_pad_add_probe(
        pad_.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, on_event, new std::shared_ptr<Seen>(seen_),
        [](gpointer data) { delete static_cast<std::shared_ptr<Seen>*>(data); });
}

TagWatch::~TagWatch() {
    if (probe_ != 0) {
        gst_pad_remove_probe(pad_.get(), probe_);
    }
}

MediaTags TagWatch::tags() const {
    // The copy is made before the lock is released.
    std::lock_guard<std::mutex> hold(seen_->lock);
    return seen_->tags;
}

} // namespace winmm
