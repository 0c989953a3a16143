// play_phase.cpp: the moves between a play's phases.
#include "play_phase.h"

#include <gst/gst.h>

#include <mutex>

GST_DEBUG_CATEGORY_STATIC(nalvo_winmm);
#define GST_CAT_DEFAULT nalvo_winmm

namespace winmm {
namespace {

// An end that comes before any of the play's sound has reached the sink is looked at again
// this often, for at most this long after the play began, before the play counts as one
// without a sound.
constexpr uint32_t kSoundCheckMs = 50;
constexpr int64_t kSoundWaitUs = 1000000;
// The end is told shortly before the last sound (the device's lead, 200 ms); should no play
// follow, the tail settles once that sound has surely played.
constexpr uint32_t kTailMs = 400;
// A sound output that fails is looked for again this often, for at most this long.
constexpr uint32_t kReconnectTryMs = 100;
constexpr int64_t kReconnectUs = 2000000;

bool is_fed(Phase phase) {
    return phase == Phase::standing_fed || phase == Phase::ending || phase == Phase::soundless ||
           phase == Phase::held_fed;
}

bool sounding(Phase phase) {
    return phase == Phase::playing || phase == Phase::ending || phase == Phase::soundless;
}

bool in_tail(Phase phase) {
    return phase == Phase::tail || phase == Phase::rewound;
}

} // namespace

const char* phase_name(Phase phase) {
    switch (phase) {
        case Phase::standing:
            return "standing";
        case Phase::standing_fed:
            return "standing-fed";
        case Phase::playing:
            return "playing";
        case Phase::ending:
            return "ending";
        case Phase::soundless:
            return "soundless";
        case Phase::held:
            return "held";
        case Phase::held_fed:
            return "held-fed";
        case Phase::tail:
            return "tail";
        case Phase::rewound:
            return "rewound";
        case Phase::at_end:
            return "at-end";
        case Phase::replay_end:
            return "replay-end";
        case Phase::reconnecting:
            return "reconnecting";
        case Phase::broken:
            return "broken";
    }
    return "?";
}

PlayPhases::PlayPhases(PlayStream& stream) : stream_(stream) {
    static std::once_flag once;
    std::call_once(once, [] {
        GST_DEBUG_CATEGORY_INIT(nalvo_winmm, "nalvo-winmm", 0, "Nalvo's media device");
    });
}

// The one place a phase changes, and the timer with it: each phase runs its own or none.
void PlayPhases::move_to(Phase next) {
    stream_.disarm();
    std::optional<uint32_t> ms;
    switch (next) {
        case Phase::ending:
            ms = stream_.ms_to_end();
            break;
        case Phase::soundless:
            ms = kSoundCheckMs;
            break;
        case Phase::tail:
        case Phase::rewound:
            ms = kTailMs;
            break;
        case Phase::replay_end:
            ms = 0;
            break;
        case Phase::reconnecting:
            ms = kReconnectTryMs;
            break;
        default:
            break;
    }
    if (ms) {
        GST_INFO("%s -> %s, timer %u ms", phase_name(phase_), phase_name(next), *ms);
        stream_.arm(*ms);
    } else {
        GST_INFO("%s -> %s", phase_name(phase_), phase_name(next));
    }
    phase_ = next;
}

MediaMode PlayPhases::mode() const {
    return phase_ == Phase::broken ? MediaMode::not_ready : mode_;
}

std::optional<DWORD> PlayPhases::position_ms(DWORD length_ms) const {
    switch (phase_) {
        case Phase::rewound:
            return 0;
        case Phase::tail:
        case Phase::at_end:
        case Phase::replay_end:
            return length_ms;
        case Phase::reconnecting:
            return reconnect_.at_ms;
        default:
            return std::nullopt;
    }
}

void PlayPhases::end_hold() {
    if (held()) {
        stream_.changed();
    }
}

MCIERROR PlayPhases::play() {
    switch (phase_) {
        case Phase::broken:
            return MCIERR_DEVICE_NOT_READY;
        case Phase::reconnecting:
            reconnect_.then = Phase::playing;
            mode_ = MediaMode::playing;
            return 0;
        case Phase::rewound:
            // The program's repeat: the start follows the end's last sound, still playing.
            stream_.begin(true);
            play_began_us_ = stream_.now_us();
            mode_ = MediaMode::playing;
            move_to(Phase::playing);
            stream_.changed();
            return 0;
        case Phase::tail:
            settle_tail();
            [[fallthrough]];
        case Phase::at_end:
        case Phase::replay_end:
            // Played to its end already: this play is over at once, and says so from the main
            // context, as a real end would.
            move_to(Phase::replay_end);
            return 0;
        default:
            break;
    }
    end_hold();
    if (!stream_.run()) {
        return MCIERR_HARDWARE;
    }
    stream_.begin(false);
    play_began_us_ = stream_.now_us();
    mode_ = MediaMode::playing;
    move_to(is_fed(phase_) ? Phase::ending : Phase::playing);
    stream_.changed();
    return 0;
}

void PlayPhases::pause() {
    if (phase_ == Phase::broken || mode_ != MediaMode::playing) {
        return;
    }
    mode_ = MediaMode::paused;
    if (phase_ == Phase::reconnecting) {
        reconnect_.then = Phase::standing;
        return;
    }
    end_hold();
    stream_.halt();
    move_to(is_fed(phase_) ? Phase::standing_fed : Phase::standing);
}

void PlayPhases::stop() {
    if (phase_ == Phase::broken) {
        return;
    }
    mode_ = MediaMode::stopped;
    switch (phase_) {
        case Phase::reconnecting:
            reconnect_.then = Phase::standing;
            return;
        case Phase::tail:
        case Phase::rewound:
        case Phase::at_end:
            return; // the end's last sound plays on; the stream stands at its end
        case Phase::replay_end:
            move_to(Phase::at_end);
            return;
        default:
            break;
    }
    end_hold();
    stream_.halt();
    move_to(is_fed(phase_) ? Phase::standing_fed : Phase::standing);
}

void PlayPhases::seek(DWORD ms) {
    if (phase_ == Phase::broken) {
        return;
    }
    mode_ = MediaMode::stopped;
    if (phase_ == Phase::reconnecting) {
        reconnect_.then = Phase::standing;
        reconnect_.at_ms = ms;
        return;
    }
    if (in_tail(phase_) && ms == 0) {
        // The start of the stream is where the end's segment seeks on to; nothing sounds before
        // play.
        move_to(Phase::rewound);
        return;
    }
    end_hold();
    if (in_tail(phase_)) {
        settle_tail();
    }
    stream_.stand_at(ms);
    move_to(Phase::standing);
}

void PlayPhases::hold(bool held) {
    if (held && sounding(phase_)) {
        stream_.halt();
        move_to(phase_ == Phase::playing ? Phase::held : Phase::held_fed);
    } else if (!held && this->held()) {
        // The wait for a play's first sound starts again: none came while held.
        play_began_us_ = stream_.now_us();
        stream_.run();
        move_to(phase_ == Phase::held ? Phase::playing : Phase::ending);
    } else {
        return;
    }
    stream_.changed();
}

void PlayPhases::close() {
    GST_INFO("%s, closed", phase_name(phase_));
    stream_.disarm();
    if (in_tail(phase_)) {
        stream_.drain(); // closed right after the end: what the sink holds is its last sound
    }
}

void PlayPhases::handed_all() {
    switch (phase_) {
        case Phase::playing:
            move_to(Phase::ending);
            break;
        case Phase::standing:
            move_to(Phase::standing_fed);
            break;
        case Phase::held:
            move_to(Phase::held_fed);
            break;
        default:
            break;
    }
}

void PlayPhases::sink_has_end() {
    if (phase_ == Phase::ending || phase_ == Phase::soundless) {
        move_to(Phase::ending); // reckoned again, from where the sound ends
    }
}

void PlayPhases::stream_ended() {
    if (phase_ == Phase::broken || phase_ == Phase::reconnecting) {
        return;
    }
    if (!stream_.sounded()) {
        fail("the file no longer decodes: its play ended without a sound");
        return;
    }
    mode_ = MediaMode::stopped;
    stream_.halt();
    move_to(Phase::at_end);
    stream_.changed();
    stream_.ended();
}

void PlayPhases::error(bool from_output, const std::string& why) {
    if (phase_ == Phase::reconnecting || phase_ == Phase::broken) {
        return; // the output's further complaints, or a try's; a broken stream's later ones
    }
    if (!from_output || in_tail(phase_)) {
        fail(why);
        return;
    }
    // The sound output failed in the middle of a play: its server went away, or is restarting.
    // The pipeline lets go of it and tries again for a while, to go on from where it was.
    reconnect_.why = why;
    reconnect_.then = sounding(phase_) ? Phase::playing : held() ? Phase::held : Phase::standing;
    reconnect_.at_ms = stream_.stream_position_ms();
    reconnect_.until_us = stream_.now_us() + kReconnectUs;
    stream_.let_go();
    move_to(Phase::reconnecting);
}

void PlayPhases::timer() {
    switch (phase_) {
        case Phase::ending:
        case Phase::soundless:
            end_due();
            break;
        case Phase::tail:
        case Phase::rewound:
            settle_tail();
            break;
        case Phase::replay_end:
            move_to(Phase::at_end);
            stream_.ended();
            break;
        case Phase::reconnecting:
            try_reconnect();
            break;
        default:
            break;
    }
}

// The moment to tell the end: the sink plays out the last sound meanwhile.
void PlayPhases::end_due() {
    if (stream_.sounded()) {
        if (phase_ == Phase::soundless) {
            move_to(Phase::ending); // its sound came: the end is reckoned from it
            return;
        }
        mode_ = MediaMode::stopped;
        move_to(Phase::tail);
        stream_.changed();
        stream_.ended();
        return;
    }
    // The sound may still be on its way behind what the sink holds.
    if (stream_.now_us() - play_began_us_ < kSoundWaitUs) {
        move_to(Phase::soundless);
        return;
    }
    // The file no longer holds what it held at the open (overwritten, cut short): told as its
    // end, each play again would end at once.
    fail("the file no longer decodes: its play ended without a sound");
}

// The end's last sound has played and no play followed: the device stands at the end (or at the
// start, when the program sought there), paused, as after any other end.
void PlayPhases::settle_tail() {
    stream_.drain();
    stream_.halt();
    if (phase_ == Phase::rewound) {
        stream_.stand_at(0);
        move_to(Phase::standing);
    } else {
        move_to(Phase::at_end);
    }
}

void PlayPhases::try_reconnect() {
    if (stream_.reconnect(reconnect_.at_ms, reconnect_.then == Phase::playing)) {
        play_began_us_ = stream_.now_us();
        move_to(reconnect_.then);
        return;
    }
    if (stream_.now_us() < reconnect_.until_us) {
        move_to(Phase::reconnecting);
        return;
    }
    fail(reconnect_.why + " (no sound output came back)");
}

void PlayPhases::fail(const std::string& why) {
    move_to(Phase::broken);
    stream_.failed(why);
}

} // namespace winmm
