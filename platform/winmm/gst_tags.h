// gst_tags.h: the file's own tags (title, artist, album), as they go by the pad where the sound
// enters the pipeline's tail: what the sink sees of them carries the stream's name instead.
#pragma once

#include "gst_util.h"
#include "media.h"

#include <memory>

namespace winmm {

class TagWatch {
  public:
    // Watches the pad from now on, for as long as the pad lives.
    explicit TagWatch(GstPad* pad);
    ~TagWatch();
    TagWatch(const TagWatch&) = delete;
    TagWatch& operator=(const TagWatch&) = delete;

    // The tags seen so far; each tag list that went by also reaches the bus as a tag message.
    MediaTags tags() const;

    struct Seen;

  private:
    std::shared_ptr<Seen> seen_;
    GstOwned<GstPad> pad_;
    gulong probe_ = 0;
};

} // namespace winmm
