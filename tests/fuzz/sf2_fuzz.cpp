// sf2_fuzz.cpp: the SoundFont 2 loader on any file, and a few notes on every preset it reads, so
// that each sample a note needs is read from the file too.
#include "fuzz_input.h"

#include "midi/sf2_font.h"

#include <fluidsynth.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <string>

namespace {

// The input as a file: the loader reads a path.
const std::string& input_path() {
    static const std::string path = "/proc/self/fd/" + std::to_string(memfd_create("sf2", 0));
    return path;
}

fluid_settings_t* settings() {
    static fluid_settings_t* const s = [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; level++) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
        fluid_settings_t* made = new_fluid_settings();
        fluid_settings_setint(made, "synth.polyphony", 16);
        fluid_settings_setint(made, "synth.reverb.active", 0);
        fluid_settings_setint(made, "synth.chorus.active", 0);
        return made;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = input_path();
    const int fd = std::stoi(path.substr(path.rfind('/') + 1));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    midi::Sf2Verdict verdict = midi::Sf2Verdict::damaged;
    midi::Sf2Font font = midi::open_sample_on_demand(path.c_str(), &verdict);
    FUZZ_CHECK((font != nullptr) == (verdict == midi::Sf2Verdict::opened));
    if (!font) {
        return 0;
    }
    fluid_synth_t* synth = new_fluid_synth(settings());
    const int id = fluid_synth_add_sfont(synth, font.get());
    FUZZ_CHECK(id != FLUID_FAILED);
    fluid_sfont_t* sfont = font.release(); // the synthesiser's now
    fluid_sfont_iteration_start(sfont);
    std::array<float, 2 * 64> out{};
    for (int n = 0; n < 16; n++) {
        fluid_preset_t* preset = fluid_sfont_iteration_next(sfont);
        if (preset == nullptr) {
            break;
        }
        fluid_synth_program_select(synth, 0, id, fluid_preset_get_banknum(preset),
                                   fluid_preset_get_num(preset));
        for (int key : {0, 60, 127}) {
            fluid_synth_noteon(synth, 0, key, 100);
        }
        fluid_synth_write_float(synth, 64, out.data(), 0, 2, out.data(), 1, 2);
        fluid_synth_all_sounds_off(synth, 0);
    }
    delete_fluid_synth(synth);
    return 0;
}
