// module_synth.h: the MIDI module's side of its synthesiser: plays a read song on FluidSynth,
// rendering it to sound frame by frame. The sequencing is ours: each event goes to the
// synthesiser at its own frame, so the sound is where the tempo map puts it, and a seek lands on
// an exact frame.
#pragma once

#include "midi_private.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace midi {

class Synth {
  public:
    // A synthesiser with the soundfont, which reads a sample only when a note first needs it
    // (sf2_font.h); null when the soundfont does not load. The song is lent for the
    // synthesiser's life.
    static std::unique_ptr<Synth> make(const NalvoMidiSong& song, const char* soundfont);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // As the table's seek, render, position and follow_on (midi_private.h).
    void seek(std::uint64_t frame);
    size_t render(float* out, size_t frames);
    std::uint64_t position() const { return position_; }
    void follow_on() { follow_on_ = true; }

  private:
    struct Fluid;
    Synth(const NalvoMidiSong& song, std::unique_ptr<Fluid> fluid);
    void send(const NalvoMidiEvent& e);
    void write(float* out, int frames);
    void release_at_end();
    void mix_carried(float* out, size_t frames);

    NalvoMidiSong song_;
    std::unique_ptr<Fluid> fluid_;
    std::uint64_t end_;
    std::uint64_t position_ = 0;
    size_t next_ = 0; // the first event not yet sent
    bool released_ = false;
    std::uint64_t written_ = 0; // frames taken from FluidSynth since it was made
    // What sounds on after the end (the released notes), for a start that follows on.
    std::vector<float> carried_;
    size_t carried_at_ = 0; // frames of it already played
    std::atomic<bool> follow_on_{false};
};

} // namespace midi
