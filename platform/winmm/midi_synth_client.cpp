// midi_synth_client.cpp: a read file lent to the MIDI module's synthesiser.
#include "midi_synth_client.h"

#include "midi_loader.h"
#include "testing.h"

namespace winmm {
namespace {

// Holds the one path that the setter writes and the getter reads; empty means no override.
std::string& soundfont_override() {
    static std::string path;
    return path;
}

} // namespace

// The reference may be to the override string itself, so a caller that keeps it sees later
// changes; setting an empty path brings the system soundfont back.
const std::string& general_midi_soundfont() {
    static const std::string system = "/usr/share/sounds/sf2/default-GM.sf2";
    return soundfont_override().empty() ? system : soundfont_override();
}

void set_general_midi_soundfont(std::string path) {
    soundfont_override() = std::move(path);
}

std::unique_ptr<MidiSynth> MidiSynth::make(std::shared_ptr<const Song> song,
                                           const std::string& soundfont) {
    const NalvoMidiModule* module = midi_module();
    if (module == nullptr) {
        return nullptr;
    }
    // These pointers lead into the song's own buffers. Moving the shared_ptr below leaves the Song
    // where it is, so they stay valid while the MidiSynth holds it.
    const NalvoMidiSong lent = {
        .events = song->events.data(),
        .count = song->events.size(),
        .sysex = song->sysex.data(),
        .sysex_size = song->sysex.size(),
        .length_ns = song->length_ns,
    };
    // The deleter carries the module because destroy is reached through its table; unique_ptr does
    // not call it for null.
    std::unique_ptr<NalvoMidiSynth, Destroy> synth(module->make(&lent, soundfont.c_str()),
                                                   Destroy{module});
    if (!synth) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<MidiSynth>(new MidiSynth(module, std::move(song), std::move(synth)));
}

MidiSynth::MidiSynth(const NalvoMidiModule* module, std::shared_ptr<const Song> song,
                     std::unique_ptr<NalvoMidiSynth, Destroy> synth)
    : module_(module), song_(std::move(song)), synth_(std::move(synth)) {}

} // namespace winmm
