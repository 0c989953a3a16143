// midi_synth_client.h: winmm's side of the MIDI module's synthesiser (midi/midi_private.h): a read
// MIDI file lent to it and rendered to sound frame by frame; the module is loaded the first time
// one is made.
#pragma once

#include "smf.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace winmm {

// The system's default General MIDI soundfont: on Debian the alternative default-GM.sf2, which
// the user points at the soundfont of their choice (TimGM6mb, FluidR3 GM).
const std::string& general_midi_soundfont();

class MidiSynth {
  public:
    static constexpr int kRate = NALVO_MIDI_RATE;
    static constexpr int kChannels = NALVO_MIDI_CHANNELS;

    // A synthesiser for the song with the soundfont, at the song's start; null when the MIDI
    // module can't be loaded or the soundfont does not load.
    static std::unique_ptr<MidiSynth> make(std::shared_ptr<const Song> song,
                                           const std::string& soundfont);
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // Moves to a frame (past the end: to the end), with the channels set as the file left them
    // there; a note struck before it does not sound.
    void seek(std::uint64_t frame) { module_->seek(synth_.get(), frame); }
    // Renders up to `frames` frames, interleaved stereo, into out; the count rendered, 0 once
    // the end is reached. At the end the notes still held are released.
    size_t render(float* out, size_t frames) { return module_->render(synth_.get(), out, frames); }
    // The next seek to the start follows on from the end: the end's released notes ring on into
    // the start (the program's seamless repeat).
    void follow_on() { module_->follow_on(synth_.get()); }

    std::uint64_t position() const { return module_->position(synth_.get()); }
    std::uint64_t length() const { return frame_at(song_->length_ns); }

    // The frame a time in nanoseconds falls on, and the time a frame starts at.
    static std::uint64_t frame_at(std::uint64_t ns) { return nalvo_midi_frame_at(ns); }
    static std::uint64_t ns_at(std::uint64_t frame) { return nalvo_midi_ns_at(frame); }

  private:
    struct Destroy {
        const NalvoMidiModule* module;
        void operator()(NalvoMidiSynth* synth) const { module->destroy(synth); }
    };
    MidiSynth(const NalvoMidiModule* module, std::shared_ptr<const Song> song,
              std::unique_ptr<NalvoMidiSynth, Destroy> synth);

    const NalvoMidiModule* module_;
    std::shared_ptr<const Song> song_; // lent to the synthesiser, so it goes after it
    std::unique_ptr<NalvoMidiSynth, Destroy> synth_;
};

} // namespace winmm
