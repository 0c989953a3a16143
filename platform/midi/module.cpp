// module.cpp: the MIDI module's entry: the table of functions over the synthesiser. Nothing
// thrown inside gets past the table: a synthesiser that can't be made is a null one.
#include "module_synth.h"

#include <memory>
#include <new>

struct NalvoMidiSynth {
    std::unique_ptr<midi::Synth> synth;
};

namespace {

NalvoMidiSynth* make(const NalvoMidiSong* song, const char* soundfont) {
    try {
        auto synth = midi::Synth::make(*song, soundfont);
        return synth ? new NalvoMidiSynth{std::move(synth)} : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void destroy(NalvoMidiSynth* synth) {
    delete synth;
}

void seek(NalvoMidiSynth* synth, uint64_t frame) {
    synth->synth->seek(frame);
}

// What sounds on after the end is kept in memory: without room for it the song just ends.
size_t render(NalvoMidiSynth* synth, float* out, size_t frames) {
    try {
        return synth->synth->render(out, frames);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

uint64_t position(const NalvoMidiSynth* synth) {
    return synth->synth->position();
}

void follow_on(NalvoMidiSynth* synth) {
    synth->synth->follow_on();
}

const NalvoMidiModule table = {
    .version = NALVO_MIDI_MODULE_VERSION,
    .size = sizeof(NalvoMidiModule),
    .make = make,
    .destroy = destroy,
    .seek = seek,
    .render = render,
    .position = position,
    .follow_on = follow_on,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const NalvoMidiModule* nalvo_midi_module(void) {
    return &table;
}
