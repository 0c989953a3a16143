// gst_sample_trim.h: keeps of a decoded stream only the samples that are its sound, as an MP3's
// Info tag tells them (the encoder's delay and padding, and the decoder's own delay, cut off),
// and times what is kept from 0. Every segment from the start is cut alike, so a repeat joins
// the sound's last sample to its first.
#pragma once

#include "gst_util.h"

#include <cstdint>
#include <memory>

namespace winmm {

class SampleTrim {
  public:
    // On the pad raw sound goes by: the samples [lead, lead + count) of the decoded stream are
    // kept.
    SampleTrim(GstPad* pad, std::uint64_t lead, std::uint64_t count);
    ~SampleTrim();
    SampleTrim(const SampleTrim&) = delete;
    SampleTrim& operator=(const SampleTrim&) = delete;

    struct Cut;

  private:
    std::shared_ptr<Cut> cut_;
    GstOwned<GstPad> pad_;
    gulong probe_ = 0;
};

} // namespace winmm
