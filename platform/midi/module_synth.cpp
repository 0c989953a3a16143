// module_synth.cpp: FluidSynth driven by our own sequencing of the read song.
#include "module_synth.h"

#include "sf2_font.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace midi {
namespace {

constexpr int kChannels = NALVO_MIDI_CHANNELS;
// The frames a seek drops at a time of what FluidSynth rendered before it.
constexpr int kDropFrames = 64;
// What sounds after the end is kept until it has fallen 60 dB (under the start's own notes it
// is lost by then), for two seconds at most, and fades out over its last step: a short loop
// renders a quarter second more at each repeat rather than the reverberation's last second.
constexpr float kMasked = 1e-3f;
constexpr size_t kCarryLimitFrames = 2 * NALVO_MIDI_RATE;
constexpr size_t kCarryStepFrames = 1024;

// FluidSynth writes its warnings (an instrument the soundfont lacks, say) to standard error,
// which is the program's channel for its messages; our callers report failures themselves.
void quiet_fluidsynth() {
    static const bool quiet = [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; level++) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
        return true;
    }();
    (void)quiet;
}

bool is_note(std::uint8_t status) {
    const int kind = status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0;
}

} // namespace

struct Synth::Fluid {
    struct SettingsDelete {
        void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
    };
    struct SynthDelete {
        void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
    };
    // The synthesiser keeps a pointer to its settings: it goes first.
    std::unique_ptr<fluid_settings_t, SettingsDelete> settings;
    std::unique_ptr<fluid_synth_t, SynthDelete> synth;
    int channels = 16;
    int block = 64; // the frames FluidSynth renders at a time
};

std::unique_ptr<Synth> Synth::make(const NalvoMidiSong& song, const char* soundfont) {
    quiet_fluidsynth();
    // Only a SoundFont is tried: FluidSynth's other loader (DLS, through libinstpatch) writes a
    // GLib warning for every file that is not its kind.
    if (!fluid_is_soundfont(soundfont)) {
        return nullptr;
    }
    auto fluid = std::make_unique<Fluid>();
    fluid->settings.reset(new_fluid_settings());
    if (!fluid->settings) {
        return nullptr;
    }
    // For a soundfont our loader leaves to FluidSynth's: the samples of a program only once a
    // channel selects it.
    fluid_settings_setint(fluid->settings.get(), "synth.dynamic-sample-loading", 1);
    fluid_settings_setnum(fluid->settings.get(), "synth.sample-rate", NALVO_MIDI_RATE);
    fluid->synth.reset(new_fluid_synth(fluid->settings.get()));
    if (!fluid->synth) {
        return nullptr;
    }
    // Ours first; a damaged SoundFont 2 is offered to no other loader, which would trust its
    // sizes.
    Sf2Verdict verdict = Sf2Verdict::not_ours;
    Sf2Font font = open_sample_on_demand(soundfont, &verdict);
    if (font) {
        if (fluid_synth_add_sfont(fluid->synth.get(), font.get()) == FLUID_FAILED) {
            return nullptr;
        }
        (void)font.release(); // the synthesiser's now
    } else if (verdict == Sf2Verdict::damaged ||
               fluid_synth_sfload(fluid->synth.get(), soundfont, 1) == FLUID_FAILED) {
        return nullptr;
    }
    fluid->channels = fluid_synth_count_midi_channels(fluid->synth.get());
    fluid->block = std::max(1, fluid_synth_get_internal_bufsize(fluid->synth.get()));
    return std::unique_ptr<Synth>(new Synth(song, std::move(fluid)));
}

Synth::Synth(const NalvoMidiSong& song, std::unique_ptr<Fluid> fluid)
    : song_(song), fluid_(std::move(fluid)), end_(nalvo_midi_frame_at(song.length_ns)) {}

Synth::~Synth() = default;

void Synth::send(const NalvoMidiEvent& e) {
    fluid_synth_t* s = fluid_->synth.get();
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(s, channel, e.data1);
            break;
        case 0x90:
            fluid_synth_noteon(s, channel, e.data1, e.data2); // velocity 0 is a note off
            break;
        case 0xA0:
            fluid_synth_key_pressure(s, channel, e.data1, e.data2);
            break;
        case 0xB0:
            fluid_synth_cc(s, channel, e.data1, e.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(s, channel, e.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(s, channel, e.data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(s, channel, e.data1 | e.data2 << 7);
            break;
        default: // 0xF0, the only other status a read file holds
            fluid_synth_sysex(s, song_.sysex + e.sysex_at, static_cast<int>(e.sysex_size), nullptr,
                              nullptr, nullptr, 0);
            break;
    }
}

void Synth::write(float* out, int frames) {
    fluid_synth_write_float(fluid_->synth.get(), frames, out, 0, kChannels, out, 1, kChannels);
    written_ += static_cast<std::uint64_t>(frames);
}

// The notes still held are released, and what they and the reverberation go on sounding is
// rendered now, on the streaming thread, for a start that may follow on.
void Synth::release_at_end() {
    for (int channel = 0; channel < fluid_->channels; channel++) {
        fluid_synth_all_notes_off(fluid_->synth.get(), channel);
    }
    released_ = true;
    carried_.clear();
    carried_at_ = 0;
    while (carried_.size() < kCarryLimitFrames * kChannels) {
        const size_t at = carried_.size();
        carried_.resize(at + kCarryStepFrames * kChannels);
        write(carried_.data() + at, static_cast<int>(kCarryStepFrames));
        const auto loudest =
            std::max_element(carried_.begin() + static_cast<std::ptrdiff_t>(at), carried_.end(),
                             [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        if (std::fabs(*loudest) < kMasked) {
            break;
        }
    }
    const size_t last = carried_.size() / kChannels - kCarryStepFrames;
    for (size_t f = 0; f < kCarryStepFrames; f++) {
        const float gain = 1.0f - static_cast<float>(f + 1) / kCarryStepFrames;
        for (int c = 0; c < kChannels; c++) {
            carried_[(last + f) * kChannels + static_cast<size_t>(c)] *= gain;
        }
    }
}

void Synth::mix_carried(float* out, size_t frames) {
    const size_t left = carried_.size() / kChannels - carried_at_;
    const size_t count = std::min(frames, left);
    const float* from = carried_.data() + carried_at_ * kChannels;
    for (size_t i = 0; i < count * kChannels; i++) {
        out[i] += from[i];
    }
    carried_at_ += count;
    if (carried_at_ * kChannels >= carried_.size()) {
        carried_.clear();
        carried_at_ = 0;
    }
}

void Synth::seek(std::uint64_t frame) {
    frame = std::min(frame, end_);
    const bool follows_on = follow_on_.exchange(false) && frame == 0 && released_;
    if (!follows_on) {
        carried_.clear();
        carried_at_ = 0;
    }
    // A reset releases the notes (they would ring on through their release); the sounds are
    // ended at once after it.
    fluid_synth_system_reset(fluid_->synth.get());
    fluid_synth_all_sounds_off(fluid_->synth.get(), -1);
    // FluidSynth renders in blocks and hands out the rest of its last block first: that rest
    // is sound from before the seek, dropped here, so the sound from the new frame on starts
    // with a block of its own.
    if (const int rest = static_cast<int>(written_ % fluid_->block); rest != 0) {
        std::array<float, kDropFrames * kChannels> dropped;
        for (int left = fluid_->block - rest; left > 0; left -= kDropFrames) {
            write(dropped.data(), std::min(left, kDropFrames));
        }
    }
    const NalvoMidiEvent* events = song_.events;
    next_ = 0;
    while (next_ < song_.count && nalvo_midi_frame_at(events[next_].ns) < frame) {
        if (!is_note(events[next_].status)) {
            send(events[next_]);
        }
        next_++;
    }
    position_ = frame;
    released_ = false;
}

size_t Synth::render(float* out, size_t frames) {
    const NalvoMidiEvent* events = song_.events;
    size_t done = 0;
    while (done < frames && position_ < end_) {
        while (next_ < song_.count && nalvo_midi_frame_at(events[next_].ns) <= position_) {
            send(events[next_++]);
        }
        // Up to the next event's frame, which lies past the position, or to the end.
        std::uint64_t until = end_;
        if (next_ < song_.count) {
            until = std::min(until, nalvo_midi_frame_at(events[next_].ns));
        }
        const auto count =
            static_cast<int>(std::min<std::uint64_t>(frames - done, until - position_));
        write(out + done * kChannels, count);
        if (!carried_.empty()) {
            mix_carried(out + done * kChannels, static_cast<size_t>(count));
        }
        done += static_cast<size_t>(count);
        position_ += static_cast<std::uint64_t>(count);
    }
    if (position_ >= end_ && !released_) {
        release_at_end();
    }
    return done;
}

} // namespace midi
