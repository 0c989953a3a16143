// gst_sink_end.cpp: a probe on the sink's pad, which runs on the streaming thread; the device
// reads what it found on the main thread.
#include "gst_sink_end.h"

#include <atomic>

namespace winmm {

struct SinkEnd::Watch {
    GstSegment segment{}; // the streaming thread's alone
    gint64 last_end = -1; // the streaming thread's alone
    std::atomic<gint64> end{-1};
    std::atomic<bool> sounded{false};
    std::atomic<unsigned> segments{0};
};

namespace {

constexpr const char* kEndMessage = "nalvo-sink-end";

// Where the buffer's sound ends in the stream's time, as far as the segment lets it play; -1
// when the buffer does not say.
gint64 buffer_end(const GstSegment& segment, GstBuffer* buffer) {
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || !GST_BUFFER_DURATION_IS_VALID(buffer)) {
        return -1;
    }
    const guint64 start = GST_BUFFER_PTS(buffer);
    guint64 stop = start + GST_BUFFER_DURATION(buffer);
    // A parser may hand on a last buffer that runs past the segment's stop; the sink plays
    // only up to that stop.
    if (!gst_segment_clip(&segment, GST_FORMAT_TIME, start, stop, nullptr, &stop)) {
        return -1;
    }
    const guint64 end = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, stop);
    return end == GST_CLOCK_TIME_NONE ? -1 : static_cast<gint64>(end);
}

GstPadProbeReturn on_sink_pad(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& watch = **static_cast<std::shared_ptr<SinkEnd::Watch>*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        if (const gint64 end = buffer_end(watch.segment, GST_PAD_PROBE_INFO_BUFFER(info));
            end >= 0) {
            watch.last_end = end;
        }
        watch.sounded = true;
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event == nullptr) {
        return GST_PAD_PROBE_OK;
    }
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_SEGMENT: {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            gst_segment_copy_into(segment, &watch.segment);
            watch.end = -1;
            watch.sounded = false;
            watch.segments++;
            break;
        }
        case GST_EVENT_FLUSH_STOP:
            watch.last_end = -1;
            watch.end = -1;
            watch.sounded = false;
            break;
        case GST_EVENT_SEGMENT_DONE:
        case GST_EVENT_EOS:
            if (watch.last_end < 0) {
                break;
            }
            watch.end = watch.last_end;
            if (GstObject* sink = gst_pad_get_parent(pad)) {
                gst_element_post_message(
                    GST_ELEMENT(sink),
                    gst_message_new_application(sink, gst_structure_new_empty(kEndMessage)));
                gst_object_unref(sink);
            }
            break;
        default:
            break;
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

SinkEnd::SinkEnd(GstElement* sink)
    : watch_(std::make_shared<Watch>()), pad_(gst_element_get_static_pad(sink, "sink")) {
    gst_segment_init(&watch_->segment, GST_FORMAT_TIME);
    if (!pad_) {
        return;
    }
    probe_ = gst_pad_add_probe(pad_.get(),
                               static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                            GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                            GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                               on_sink_pad, new std::shared_ptr<Watch>(watch_), [](gpointer data) {
                                   delete static_cast<std::shared_ptr<Watch>*>(data);
                               });
}

SinkEnd::~SinkEnd() {
    if (probe_ != 0) {
        gst_pad_remove_probe(pad_.get(), probe_);
    }
}

gint64 SinkEnd::end() const {
    return watch_->end;
}

bool SinkEnd::sounded() const {
    return watch_->sounded;
}

unsigned SinkEnd::segments() const {
    return watch_->segments;
}

bool SinkEnd::is_end_message(GstMessage* message) {
    const GstStructure* s = gst_message_get_structure(message);
    return GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION && s != nullptr &&
           gst_structure_has_name(s, kEndMessage);
}

} // namespace winmm
