// play_phase.h: where a play stands on its way to its end, as one phase, with the one function
// that moves between phases and keeps the timer each of them runs. The stream it acts on is the
// real device's pipeline (media_gst.cpp), or a test's script. Every move is written to the
// GStreamer debug category "nalvo-winmm" (GST_DEBUG=nalvo-winmm:5 shows the life of a play).
#pragma once

#include "media.h"

#include <cstdint>
#include <optional>
#include <string>

namespace winmm {

enum class Phase {
    standing,     // not playing, before the stream's end
    standing_fed, // not playing; the stream has handed the sink all it has
    playing,      // the stream feeds the sink
    ending,       // playing, all handed on: the timer runs to the moment the end is told
    soundless,    // that moment came before any of the play's sound reached the sink: looked at
                  // again, for a while
    held,         // the desktop's hold of a play
    held_fed,     // the desktop's hold of a play that has handed the sink all it has
    tail,         // the end told, the sink plays out the last sound: the timer settles it
    rewound,      // in the tail, sought to the start: a play now follows on without a gap, or
                  // the timer settles it at the start
    at_end,       // played out; stands at the end
    replay_end,   // a play from the end: its end is told at once, from the main context
    reconnecting, // the sound output went away: the timer looks for it again
    broken,       // the stream failed: nothing more plays
};

const char* phase_name(Phase phase);

// What the phases ask of the stream, and what they tell.
class PlayStream {
  public:
    virtual ~PlayStream() = default;
    // The pipeline plays from where it stands (false: it cannot), or pauses there.
    virtual bool run() = 0;
    virtual void halt() = 0;
    // A play begins. Following on: the start is queued behind the end's last sound, which still
    // plays.
    virtual void begin(bool follow_on) = 0;
    // Stands at ms (past the end: at the end), ready to play.
    virtual void stand_at(DWORD ms) = 0;
    // Waits until the sink has played out what it holds.
    virtual void drain() = 0;
    // Whether this play has handed the sink a sound of its own.
    virtual bool sounded() = 0;
    // How long from now until the end of a play that has handed on all is told.
    virtual uint32_t ms_to_end() = 0;
    virtual DWORD stream_position_ms() = 0;
    // Lets go of the failed sound output; then one try with a new one, standing at ms and
    // playing or not: true when it worked.
    virtual void let_go() = 0;
    virtual bool reconnect(DWORD ms, bool play) = 0;
    virtual int64_t now_us() = 0;
    // The phase's timer: PlayPhases::timer() once it runs out. One at a time.
    virtual void arm(uint32_t ms) = 0;
    virtual void disarm() = 0;
    // What the device tells: ended and failed (which stops the pipeline) are called last, as
    // what they do may close the device; changed tells later, from the main context.
    virtual void ended() = 0;
    virtual void failed(const std::string& why) = 0;
    virtual void changed() = 0;
};

class PlayPhases {
  public:
    explicit PlayPhases(PlayStream& stream);
    PlayPhases(const PlayPhases&) = delete;
    PlayPhases& operator=(const PlayPhases&) = delete;

    Phase phase() const { return phase_; }
    MediaMode mode() const;
    bool held() const { return phase_ == Phase::held || phase_ == Phase::held_fed; }
    // Where the phase puts the position, when not where the stream stands.
    std::optional<DWORD> position_ms(DWORD length_ms) const;

    // The program's commands, as Media's.
    MCIERROR play();
    void pause();
    void stop();
    void seek(DWORD ms);
    // The desktop's.
    void hold(bool held);
    // The device closes: a tail still sounding plays out.
    void close();

    // The stream's events: it has handed the sink all (a segment done); the sink has the last
    // sound, so the end is reckoned again; the stream ended (EOS); it failed, the sound output
    // or not; the phase's timer ran out.
    void handed_all();
    void sink_has_end();
    void stream_ended();
    void error(bool from_output, const std::string& why);
    void timer();

  private:
    void move_to(Phase next);
    void end_due();
    void settle_tail();
    void try_reconnect();
    void fail(const std::string& why);
    // A command of the program's ends the desktop's hold.
    void end_hold();

    PlayStream& stream_;
    Phase phase_ = Phase::standing;
    MediaMode mode_ = MediaMode::stopped;
    int64_t play_began_us_ = 0;
    // While the output is looked for: until when, where the play stood, the phase it goes back
    // to, and why the output failed.
    struct Reconnect {
        int64_t until_us = 0;
        DWORD at_ms = 0;
        Phase then = Phase::standing;
        std::string why;
    } reconnect_;
};

} // namespace winmm
