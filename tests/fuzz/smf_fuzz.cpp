// smf_fuzz.cpp: the Standard MIDI File reader on any file.
#include "fuzz_input.h"

#include "winmm/winmm_private.h"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    winmm::is_riff_midi(fuzz::bytes(data, size));
    const auto result = winmm::read_smf(fuzz::bytes(data, size));
    if (const auto* song = std::get_if<winmm::Song>(&result)) {
        std::uint64_t last = 0;
        for (const winmm::SmfEvent& e : song->events) {
            // In play order, within the song, and each system-exclusive body within the bytes.
            FUZZ_CHECK(e.ns >= last && e.ns <= song->length_ns);
            last = e.ns;
            if (e.status == 0xF0) {
                FUZZ_CHECK(std::uint64_t{e.sysex_at} + e.sysex_size <= song->sysex.size());
            }
        }
    }
    return 0;
}
