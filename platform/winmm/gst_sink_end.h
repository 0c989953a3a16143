// gst_sink_end.h: where the sound handed to the sink ends. A stream whose length is only an
// estimate (MP3's) ends where its last buffer ends, which the sink's pad sees go by.
#pragma once

#include "gst_util.h"

#include <memory>

namespace winmm {

class SinkEnd {
  public:
    // Watches the sink's pad from now on, for as long as the sink lives.
    explicit SinkEnd(GstElement* sink);
    ~SinkEnd();
    SinkEnd(const SinkEnd&) = delete;
    SinkEnd& operator=(const SinkEnd&) = delete;

    // The stream time at which the sound of the current segment ends, once the sink has been
    // handed all of it (its SEGMENT_DONE or EOS went by); -1 before. When it becomes known, the
    // sink posts a message on the pipeline's bus that is_end_message() tells.
    gint64 end() const;
    static bool is_end_message(GstMessage* message);
    // Whether the current segment has handed the sink any sound yet, and how many segments
    // have reached the sink so far.
    bool sounded() const;
    unsigned segments() const;

    struct Watch;

  private:
    std::shared_ptr<Watch> watch_;
    GstOwned<GstPad> pad_;
    gulong probe_ = 0;
};

} // namespace winmm
