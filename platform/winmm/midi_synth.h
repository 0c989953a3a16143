// midi_synth.h: plays a read MIDI file on FluidSynth, rendering it to sound frame by frame. The
// sequencing is ours: each event goes to the synthesiser at its own frame, so the sound is where
// the tempo map puts it, and a seek lands on an exact frame.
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
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    // A synthesiser with the soundfont, which reads a sample only when a note first needs it
    // (sf2_font.h); null when the soundfont does not load.
    static std::unique_ptr<MidiSynth> make(std::shared_ptr<const Song> song,
                                           const std::string& soundfont);
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    // Moves to a frame (past the end: to the end). The synthesiser falls silent and is reset,
    // then gets every event before the frame but the notes, so that programs, controllers and
    // pitch bends stand as the file left them there.
    void seek(std::uint64_t frame);

    // Renders up to `frames` frames, interleaved stereo, into out; the count rendered, 0 once
    // the end is reached. At the end the notes still held are released.
    size_t render(float* out, size_t frames);

    std::uint64_t position() const { return position_; }
    std::uint64_t length() const { return end_; }

    // The frame a time in nanoseconds falls on, and the time a frame starts at.
    static std::uint64_t frame_at(std::uint64_t ns);
    static std::uint64_t ns_at(std::uint64_t frame);

  private:
    struct Fluid;
    MidiSynth(std::shared_ptr<const Song> song, std::unique_ptr<Fluid> fluid);
    void send(const SmfEvent& e);
    void write(float* out, int frames);
    void release_held_notes();

    std::shared_ptr<const Song> song_;
    std::unique_ptr<Fluid> fluid_;
    std::uint64_t end_;
    std::uint64_t position_ = 0;
    size_t next_ = 0; // the first event not yet sent
    bool released_ = false;
    std::uint64_t written_ = 0; // frames taken from FluidSynth since it was made
};

} // namespace winmm
