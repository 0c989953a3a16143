// sf2_fuzz.cpp: a soundfont of any bytes through the MIDI module's table, as a MIDI file opens: the
// synthesiser made on it (the loader reads its tables), then a few notes rendered on the first
// programs and the drums (the loader reads each sample a note needs).
#include "fuzz_input.h"

#include "midi/midi_private.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <string>

// The module's one exported entry, linked in here.
extern "C" const NalvoMidiModule* nalvo_midi_module(void);

namespace {

// The input as a file: the module takes a path.
int input_file() {
    static const int fd = memfd_create("sf2", 0);
    return fd;
}

constexpr NalvoMidiEvent kEvents[] = {
    {0, 0, 0, 0xC1, 1, 0},           {0, 0, 0, 0xC2, 40, 0},  {0, 0, 0, 0x90, 60, 100},
    {0, 0, 0, 0x91, 0, 127},         {0, 0, 0, 0x92, 127, 1}, {0, 0, 0, 0x99, 38, 100},
    {20'000'000, 0, 0, 0x80, 60, 0},
};
constexpr NalvoMidiSong kSong = {kEvents, std::size(kEvents), nullptr, 0, 50'000'000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = input_file();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    const NalvoMidiModule* module = nalvo_midi_module();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    NalvoMidiSynth* synth = module->make(&kSong, path.c_str());
    if (synth == nullptr) {
        return 0;
    }
    std::array<float, NALVO_MIDI_CHANNELS * 512> out{};
    std::size_t frames = 0;
    for (std::size_t n; (n = module->render(synth, out.data(), 512)) > 0;) {
        frames += n;
    }
    FUZZ_CHECK(frames == nalvo_midi_frame_at(kSong.length_ns));
    module->destroy(synth);
    return 0;
}
