// mp3_gapless_fuzz.cpp: the MP3 readers on any file's beginning: where its first frame is, and
// the Info tag in the frame.
#include "fuzz_input.h"

#include "winmm/winmm_private.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytes(data, size);
    if (const auto at = winmm::mp3_first_frame(bytes)) {
        FUZZ_CHECK(*at == 0 || *at >= 10);
    }
    if (const auto g = winmm::read_mp3_gapless(bytes)) {
        // The figures are those a frame header and 12-bit fields can hold.
        FUZZ_CHECK(g->rate >= 8000 && g->rate <= 48000);
        FUZZ_CHECK(g->samples_per_frame == 576 || g->samples_per_frame == 1152);
        FUZZ_CHECK(g->delay < 4096 && g->padding < 4096);
        FUZZ_CHECK(g->samples() <= std::uint64_t{g->frames} * g->samples_per_frame);
    }
    return 0;
}
