// midi_loader.cpp: finds the MIDI module beside the program binary and loads it once.
#include "midi_loader.h"

#include "testing.h"

#include "core/core_private.h"

#include <optional>
#include <string>

namespace winmm {
namespace {

// The tests' module file in place of the one beside the binary, and whether it was tried yet.
struct Override {
    std::string file;
    std::optional<const NalvoMidiModule*> loaded;
};

Override& override_for_tests() {
    static Override o;
    return o;
}

const NalvoMidiModule* load(const std::string& path) {
    return core::module_table<NalvoMidiModule>(path, NALVO_MIDI_MODULE_ENTRY,
                                               NALVO_MIDI_MODULE_VERSION);
}

} // namespace

const NalvoMidiModule* midi_module() {
    Override& o = override_for_tests();
    if (!o.file.empty()) {
        if (!o.loaded) {
            o.loaded = load(o.file);
        }
        return *o.loaded;
    }
    static const NalvoMidiModule* const module = load(core::beside_program(NALVO_MIDI_MODULE_FILE));
    return module;
}

void set_midi_module_file(std::string path) {
    override_for_tests() = Override{std::move(path), std::nullopt};
}

} // namespace winmm
