// gst_sample_trim.cpp: a probe on the streaming thread. The decoded stream's timestamps count
// its samples from the first frame, so each buffer is cut by where it stands, with no state but
// the format.
#include "gst_sample_trim.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace winmm {

struct SampleTrim::Cut {
    std::uint64_t lead = 0;
    std::uint64_t count = 0;
    int rate = 0;          // the streaming thread's alone, as all below
    std::uint64_t bpf = 0; // bytes a frame
    // The segment playing, and where what was kept of it ends: a segment that follows on
    // (a repeat's) starts where the kept sound ended, not where the decoded stream did.
    bool in_segment = false;
    std::uint64_t base = 0;
    std::uint64_t start = 0;
    std::uint64_t kept_end = 0;
};

namespace {

// A segment that follows on without a flush is based on the one before as the decoded stream
// ran, silence and all; it is based on where the kept sound ended instead.
void rebase(SampleTrim::Cut& cut, GstPadProbeInfo* info, GstEvent* event) {
    const GstSegment* given = nullptr;
    gst_event_parse_segment(event, &given);
    if (given->format != GST_FORMAT_TIME) {
        return;
    }
    GstSegment segment;
    gst_segment_copy_into(given, &segment);
    if (cut.in_segment) {
        segment.base = cut.base + (cut.kept_end > cut.start ? cut.kept_end - cut.start : 0);
        GstEvent* rebased = gst_event_new_segment(&segment);
        gst_event_set_seqnum(rebased, gst_event_get_seqnum(event));
        GST_PAD_PROBE_INFO_DATA(info) = rebased;
        gst_event_unref(event);
    }
    cut.in_segment = true;
    cut.base = segment.base;
    cut.start = segment.start;
    cut.kept_end = segment.start;
}

// Bytes a sample from the raw format's name: "S16LE" 2, "F32LE" 4, "S24_32LE" 4.
std::uint64_t sample_bytes(const char* format) {
    const char* digits = format;
    while (*digits != '\0' && !std::isdigit(static_cast<unsigned char>(*digits))) {
        digits++;
    }
    const char* width = digits;
    if (const char* under = std::strchr(digits, '_')) {
        width = under + 1; // the container's width
    }
    return static_cast<std::uint64_t>(std::atoi(width)) / 8;
}

void take_format(SampleTrim::Cut& cut, GstEvent* event) {
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    if (caps == nullptr || gst_caps_get_size(caps) == 0) {
        return;
    }
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* format = gst_structure_get_string(s, "format");
    int channels = 0;
    int rate = 0;
    if (format == nullptr || !gst_structure_get_int(s, "channels", &channels) ||
        !gst_structure_get_int(s, "rate", &rate)) {
        return;
    }
    cut.rate = rate;
    cut.bpf = sample_bytes(format) * static_cast<std::uint64_t>(channels);
}

GstPadProbeReturn on_data(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& cut = **static_cast<std::shared_ptr<SampleTrim::Cut>*>(data);
    if (info->type & (GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH)) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (event == nullptr) {
            return GST_PAD_PROBE_OK;
        }
        switch (GST_EVENT_TYPE(event)) {
            case GST_EVENT_CAPS:
                take_format(cut, event);
                break;
            case GST_EVENT_SEGMENT:
                rebase(cut, info, event);
                break;
            case GST_EVENT_FLUSH_STOP:
                cut.in_segment = false;
                break;
            default:
                break;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer == nullptr || cut.rate <= 0 || cut.bpf == 0 || !GST_BUFFER_PTS_IS_VALID(buffer)) {
        return GST_PAD_PROBE_OK;
    }
    const auto rate = static_cast<std::uint64_t>(cut.rate);
    const std::uint64_t first =
        gst_util_uint64_scale_round(GST_BUFFER_PTS(buffer), rate, GST_SECOND);
    const std::uint64_t end = first + gst_buffer_get_size(buffer) / cut.bpf;
    const std::uint64_t from = std::max(first, cut.lead);
    const std::uint64_t to = std::min(end, cut.lead + cut.count);
    if (to <= from) {
        return GST_PAD_PROBE_DROP; // all of it the encoder's or the decoder's silence
    }
    buffer = gst_buffer_make_writable(buffer);
    if (from != first || to != end) {
        gst_buffer_resize(buffer, static_cast<gssize>((from - first) * cut.bpf),
                          static_cast<gssize>((to - from) * cut.bpf));
    }
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_round(from - cut.lead, GST_SECOND, rate);
    GST_BUFFER_DURATION(buffer) =
        gst_util_uint64_scale_round(to - cut.lead, GST_SECOND, rate) - GST_BUFFER_PTS(buffer);
    cut.kept_end = GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer);
    GST_BUFFER_OFFSET(buffer) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_OFFSET_END(buffer) = GST_BUFFER_OFFSET_NONE;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    return GST_PAD_PROBE_OK;
}

} // namespace

SampleTrim::SampleTrim(GstPad* pad, std::uint64_t lead, std::uint64_t count)
    : cut_(std::make_shared<Cut>()), pad_(GST_PAD(gst_object_ref(pad))) {
    cut_->lead = lead;
    cut_->count = count;
    probe_ = gst_pad_add_probe(pad_.get(),
                               static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                            GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                            GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                               on_data, new std::shared_ptr<Cut>(cut_), [](gpointer data) {
                                   delete static_cast<std::shared_ptr<Cut>*>(data);
                               });
}

SampleTrim::~SampleTrim() {
    if (probe_ != 0) {
        gst_pad_remove_probe(pad_.get(), probe_);
    }
}

} // namespace winmm
