// play_phase_test.cpp: a play's phases on a scripted stream, whose clock, timer and sink the
// test moves: after each command or stream event, the phase, the timer it runs, what it asked
// of the stream and what the device told.
#include "winmm/play_phase.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using winmm::Phase;

// Drives winmm::PlayPhases through whole plays without sound, threads or real time. ScriptedStream
// stands in for the stream: it answers from plain fields and writes down what it is asked and what
// the device would tell. Each PhaseCase is a list of Steps; the test turns a step's Act into one
// call on PlayPhases or one change to the stream, then compares phase, timer, calls and notices
// with the step. Time passes only when a step says so: a wait moves the clock, and a timer act
// fires the armed timer. A last test looks at mode and position.
class ScriptedStream : public winmm::PlayStream {
  public:
    // What the stream answers.
    bool sound = true;       // this play has handed the sink a sound
    int reconnect_fails = 0; // tries at a new output that fail before one works
    uint32_t to_end_ms = 800;
    int64_t clock_us = 0;
    // What it was asked and what it told, since the last look.
    std::vector<std::string> calls;
    // Kept apart from calls, so a step checks the order within each list but not between the two.
    std::vector<std::string> told;
    // One slot, as the phases run one timer at a time: arming again replaces the wait, and empty
    // means no timer.
    std::optional<uint32_t> timer;

    bool run() override { return note("run"), true; }
    void halt() override { note("halt"); }
    void begin(bool follow_on) override { note(follow_on ? "follow-on" : "begin"); }
    void stand_at(DWORD ms) override { note("stand-at " + std::to_string(ms)); }
    void drain() override { note("drain"); }
    bool sounded() override { return sound; }
    uint32_t ms_to_end() override { return to_end_ms; }
    // A fixed place in the sound, which turns up again as the 300 in "reconnect 300 playing": the
    // position is asked for when the output is lost and handed back on reconnecting.
    DWORD stream_position_ms() override { return 300; }
    void let_go() override { note("let-go"); }
    bool reconnect(DWORD ms, bool play) override {
        // Written down before the answer is worked out, so a try that fails shows in the step's
        // calls as well.
        note("reconnect " + std::to_string(ms) + (play ? " playing" : ""));
        // Counts down one per try: from 1, the first try compares 1 and fails, the second compares
        // 0 and works. Below zero it goes on working.
        return reconnect_fails-- <= 0;
    }
    int64_t now_us() override { return clock_us; }
    void arm(uint32_t ms) override { timer = ms; }
    void disarm() override { timer.reset(); }
    void ended() override { told.push_back("ended"); }
    // The reason is dropped: the cases check that a failure was told, not its wording.
    void failed(const std::string&) override { told.push_back("failed"); }
    void changed() override { told.push_back("changed"); }

  private:
    void note(std::string call) { calls.push_back(std::move(call)); }
};

// The acts up to close are commands, and those from handed_all to timer are events passed on to
// PlayPhases. The last four only change the scripted stream, so their effect shows at a later
// step.
enum class Act {
    play,
    pause,
    stop,
    seek,
    hold,
    release,
    close,
    handed_all,  // the stream has handed the sink all it has
    sink_end,    // the sink has the last sound
    eos,         // the stream ended
    error,       // the stream broke
    output_lost, // the sound output failed
    timer,       // the armed timer runs out
    wait,        // arg ms pass on the clock
    silent,      // the play's sound does not reach the sink
    sounds,      // it does
    output_gone, // every try at a new output fails
};

// Outside the range of real waits, since 0 is one: a play from the end arms a timer of 0 ms to
// tell its end.
constexpr int kNoTimer = -1;

// What a step leaves out is still checked: no calls means nothing may be asked of the stream, no
// timer means none may be running. A step during a wait must therefore repeat the timer, as
// {Act::stop, 0, Phase::tail, 400} does.
struct Step {
    Act act;
    DWORD arg = 0;
    Phase phase = Phase::standing;
    int timer = kNoTimer;   // the timer the phase runs after the step, in ms
    const char* calls = ""; // what was asked of the stream, in order
    const char* told = "";  // what the device told
    MCIERROR result = 0;    // what play returns
};

struct PhaseCase {
    const char* name;
    std::vector<Step> steps; // from the open: standing, no timer
};

// Steps that bring a play to its tail: the end told while the last sound plays.
std::vector<Step> ToTheTail() {
    // The 800 is the stream's answer from ms_to_end(). When it runs out the end is told, though
    // the stream is not halted yet: calls stay empty until the 400 ms of the tail are over.
    return {
        {Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
        {Act::handed_all, 0, Phase::ending, 800},
        {Act::timer, 0, Phase::tail, 400, "", "changed ended"},
    };
}

// Takes the first steps by value, so the shared opening can be extended and returned while the
// caller's list stays as it was.
std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// Each case starts afresh from standing. Two of them turn on the clock as well as the timer: with
// the output lost, a wait of 2100 ms changes nothing by itself, and the next timer makes one more
// try, then gives up; without a sound, the timer comes round every 50 ms until one finds that 1000
// ms have gone by. Where a seek to 40 arrives while the output is looked for, the reconnect uses
// 40 instead of 300 and does not play.
const PhaseCase kCases[] = {
    {"plays_to_its_end",
     Then(ToTheTail(), {{Act::timer, 0, Phase::at_end, kNoTimer, "drain halt"}})},
    {"the_sink_has_the_end_and_the_end_is_reckoned_again",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::handed_all, 0, Phase::ending, 800},
      {Act::sink_end, 0, Phase::ending, 800},
      {Act::timer, 0, Phase::tail, 400, "", "changed ended"}}},
    {"the_programs_repeat_follows_on_in_the_tail",
     Then(ToTheTail(), {{Act::stop, 0, Phase::tail, 400},
                        {Act::seek, 0, Phase::rewound, 400},
                        {Act::play, 0, Phase::playing, kNoTimer, "follow-on", "changed"},
                        {Act::handed_all, 0, Phase::ending, 800},
                        {Act::timer, 0, Phase::tail, 400, "", "changed ended"}})},
    {"rewound_and_no_play_settles_at_the_start",
     Then(ToTheTail(), {{Act::seek, 0, Phase::rewound, 400},
                        {Act::timer, 0, Phase::standing, kNoTimer, "drain halt stand-at 0"},
                        {Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"}})},
    {"a_seek_elsewhere_in_the_tail_plays_it_out_first",
     Then(ToTheTail(), {{Act::seek, 500, Phase::standing, kNoTimer, "drain halt stand-at 500"}})},
    {"close_during_the_tail_plays_it_out",
     Then(ToTheTail(), {{Act::close, 0, Phase::tail, kNoTimer, "drain"}})},
    {"close_while_playing_does_not_wait",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::close, 0, Phase::playing}}},
    {"a_play_from_the_end_ends_at_once",
     Then(ToTheTail(), {{Act::timer, 0, Phase::at_end, kNoTimer, "drain halt"},
                        {Act::play, 0, Phase::replay_end, 0},
                        {Act::timer, 0, Phase::at_end, kNoTimer, "", "ended"}})},
    {"a_play_in_the_tail_without_a_seek_ends_at_once",
     Then(ToTheTail(),
          {{Act::play, 0, Phase::replay_end, 0, "drain halt"}, {Act::stop, 0, Phase::at_end}})},
    {"a_stream_that_ends_as_streams_do",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::eos, 0, Phase::at_end, kNoTimer, "halt", "changed ended"}}},
    {"an_error_mid_play_breaks_the_device",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::error, 0, Phase::broken, kNoTimer, "", "failed"},
      {Act::error, 0, Phase::broken},
      {Act::play, 0, Phase::broken, kNoTimer, "", "", MCIERR_DEVICE_NOT_READY}}},
    {"the_output_lost_in_the_tail_breaks_it",
     Then(ToTheTail(), {{Act::output_lost, 0, Phase::broken, kNoTimer, "", "failed"}})},
    {"the_output_lost_comes_back_and_plays_on",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::output_lost, 0, Phase::reconnecting, 100, "let-go"},
      {Act::output_gone, 1, Phase::reconnecting, 100},
      {Act::timer, 0, Phase::reconnecting, 100, "reconnect 300 playing"},
      {Act::timer, 0, Phase::playing, kNoTimer, "reconnect 300 playing"}}},
    {"a_stop_while_the_output_is_looked_for_holds",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::output_lost, 0, Phase::reconnecting, 100, "let-go"},
      {Act::seek, 40, Phase::reconnecting, 100},
      {Act::timer, 0, Phase::standing, kNoTimer, "reconnect 40"}}},
    {"an_output_that_never_comes_back_fails",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::output_lost, 0, Phase::reconnecting, 100, "let-go"},
      {Act::output_gone, 1000, Phase::reconnecting, 100},
      {Act::wait, 2100, Phase::reconnecting, 100},
      {Act::timer, 0, Phase::broken, kNoTimer, "reconnect 300 playing", "failed"}}},
    {"a_play_without_a_sound_fails",
     {{Act::silent},
      {Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::handed_all, 0, Phase::ending, 800},
      {Act::timer, 0, Phase::soundless, 50},
      {Act::timer, 0, Phase::soundless, 50},
      {Act::wait, 1000, Phase::soundless, 50},
      {Act::timer, 0, Phase::broken, kNoTimer, "", "failed"}}},
    {"a_sound_that_comes_late_is_waited_for",
     {{Act::silent},
      {Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::handed_all, 0, Phase::ending, 800},
      {Act::timer, 0, Phase::soundless, 50},
      {Act::sounds, 0, Phase::soundless, 50},
      {Act::timer, 0, Phase::ending, 800},
      {Act::timer, 0, Phase::tail, 400, "", "changed ended"}}},
    {"the_hold_stops_every_timer_and_the_end_comes_after_it",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::hold, 0, Phase::held, kNoTimer, "halt", "changed"},
      {Act::handed_all, 0, Phase::held_fed},
      {Act::wait, 60000, Phase::held_fed},
      {Act::release, 0, Phase::ending, 800, "run", "changed"},
      {Act::hold, 0, Phase::held_fed, kNoTimer, "halt", "changed"},
      {Act::release, 0, Phase::ending, 800, "run", "changed"},
      {Act::timer, 0, Phase::tail, 400, "", "changed ended"}}},
    {"only_a_play_is_held",
     {{Act::hold, 0, Phase::standing},
      {Act::release, 0, Phase::standing},
      {Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::pause, 0, Phase::standing, kNoTimer, "halt"},
      {Act::hold, 0, Phase::standing}}},
    {"the_programs_commands_end_the_hold",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::hold, 0, Phase::held, kNoTimer, "halt", "changed"},
      {Act::stop, 0, Phase::standing, kNoTimer, "halt", "changed"},
      {Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::hold, 0, Phase::held, kNoTimer, "halt", "changed"},
      {Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed changed"},
      {Act::hold, 0, Phase::held, kNoTimer, "halt", "changed"},
      {Act::seek, 0, Phase::standing, kNoTimer, "stand-at 0", "changed"}}},
    {"a_pause_after_all_was_handed_on_keeps_it",
     {{Act::play, 0, Phase::playing, kNoTimer, "run begin", "changed"},
      {Act::handed_all, 0, Phase::ending, 800},
      {Act::pause, 0, Phase::standing_fed, kNoTimer, "halt"},
      {Act::play, 0, Phase::ending, 800, "run begin", "changed"}}},
};

// Empties the list it reads, so the next step sees only its own calls. Entries are parted by one
// space: "drain", "halt" and "stand-at 0" give "drain halt stand-at 0".
std::string Joined(std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        text += (text.empty() ? "" : " ") + w;
    }
    words.clear();
    return text;
}

class PhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseTest, MovesAsAPlayGoes) {
    // Declared before the phases that use it, so it is destroyed after them.
    ScriptedStream stream;
    winmm::PlayPhases phases(stream);
    int n = 0;
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        // Only play sets this; for the other acts the step's default of 0 is compared with it.
        MCIERROR result = 0;
        switch (s.act) {
            case Act::play:
                result = phases.play();
                break;
            case Act::pause:
                phases.pause();
                break;
            case Act::stop:
                phases.stop();
                break;
            case Act::seek:
                phases.seek(s.arg);
                break;
            case Act::hold:
                phases.hold(true);
                break;
            case Act::release:
                phases.hold(false);
                break;
            case Act::close:
                phases.close();
                break;
            case Act::handed_all:
                phases.handed_all();
                break;
            case Act::sink_end:
                phases.sink_has_end();
                break;
            case Act::eos:
                phases.stream_ended();
                break;
            case Act::error:
                // False says the stream itself broke, which ends the play for good. True, below,
                // says the output failed, which a play in progress answers by looking for a new
                // one and a play in its tail does not.
                phases.error(false, "does not decode");
                break;
            case Act::output_lost:
                phases.error(true, "no sound output");
                break;
            case Act::timer:
                // A timer step with nothing armed is a mistake in the case or a lost timer; the
                // assertion leaves the test there, as the later steps would mean nothing.
                ASSERT_TRUE(stream.timer) << "no timer runs";
                // Cleared before the call, as a timer that has run out is no longer armed.
                // Whatever is found afterwards was armed by this very call, so a phase that needs
                // another round must arm it again.
                stream.timer.reset();
                phases.timer();
                break;
            case Act::wait:
                // Milliseconds to microseconds, widened first so the product is worked out in 64
                // bits. The armed timer stays as it is, however long the wait.
                stream.clock_us += int64_t{s.arg} * 1000;
                break;
            case Act::silent:
                stream.sound = false;
                break;
            case Act::sounds:
                stream.sound = true;
                break;
            case Act::output_gone:
                // The number of tries that will fail: 1 lets the second succeed, 1000 is far more
                // than the case makes.
                stream.reconnect_fails = static_cast<int>(s.arg);
                break;
        }
        if (s.act == Act::silent) {
            continue; // before the play: nothing to look at
        }
        EXPECT_EQ(result, s.result);
        // Compared by name so that a failure prints the phases in words.
        EXPECT_STREQ(winmm::phase_name(phases.phase()), winmm::phase_name(s.phase));
        EXPECT_EQ(stream.timer ? static_cast<int>(*stream.timer) : kNoTimer, s.timer);
        EXPECT_EQ(Joined(stream.calls), s.calls);
        EXPECT_EQ(Joined(stream.told), s.told);
    }
}

// The case's name becomes part of the test's name, so it must be unique here and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Phases, PhaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the program sees of the phases: the mode, and the position where a phase sets it.
TEST(PhaseViewTest, ModeAndPositionFollowThePhase) {
    ScriptedStream stream;
    winmm::PlayPhases phases(stream);
    EXPECT_EQ(phases.mode(), winmm::MediaMode::stopped);
    // Empty while standing: the phase fixes no position of its own here. The argument is the
    // length in milliseconds, which the end's position is taken from.
    EXPECT_FALSE(phases.position_ms(1000));
    phases.play();
    phases.hold(true);
    EXPECT_EQ(phases.mode(), winmm::MediaMode::playing); // the program does not see the hold
    EXPECT_TRUE(phases.held());
    phases.hold(false);
    phases.handed_all();
    // Called directly, as the scripted timer never fires by itself. It brings the play from ending
    // to its tail.
    phases.timer();
    // In the tail the last sound is still playing, yet the program is shown a finished play:
    // stopped, at the full length.
    EXPECT_EQ(phases.mode(), winmm::MediaMode::stopped);
    EXPECT_EQ(phases.position_ms(1000), 1000u);
    phases.seek(0);
    // Rewound during the tail, the position is the start at once, before the tail has run out.
    EXPECT_EQ(phases.position_ms(1000), 0u);
    phases.error(false, "does not decode");
    EXPECT_EQ(phases.mode(), winmm::MediaMode::not_ready);
}

} // namespace
