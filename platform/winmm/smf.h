// smf.h: reads a Standard MIDI File (formats 0 and 1) into the events a synthesiser plays, in
// play order and timed by the file's tempo map. A file that can't be read from end to end is
// refused whole, so that nothing plays a part of it or guesses at the rest.
#pragma once

#include "midi/midi_private.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace winmm {

// One event for the synthesiser: a channel message or a system-exclusive message whose body is
// in Song::sysex. It is the record the MIDI module takes, so a song is lent to it as it was read.
using SmfEvent = NalvoMidiEvent;

struct Song {
    std::vector<SmfEvent> events; // in play order: by time, then by track, then as written
    std::string sysex;            // the bodies of the system-exclusive events
    std::uint64_t length_ns = 0;  // to the end of the longest track
};

// Why a file is refused.
enum class SmfFault {
    not_midi,         // no "MThd" header chunk at the start (or at the start of RIFF's data)
    bad_header,       // a header chunk shorter than its six bytes, or no tracks declared
    format,           // a format other than 0 and 1 (format 2's tracks are separate songs)
    division,         // zero ticks per quarter note, or zero frames or ticks of a SMPTE division
    chunk_past_end,   // a chunk (or a declared track, or RIFF's data) the file does not hold whole
    event_past_track, // an event that runs past the end of its track chunk
    long_number,      // a variable-length number of more than four bytes
    no_status,        // a data byte where there is no running status to continue
    too_long,         // longer than a millisecond count (32 bits) can tell
};

// Whether the bytes start as a RIFF MIDI file (a Standard MIDI File wrapped in RIFF, ".rmi").
bool is_riff_midi(std::string_view bytes);

// Reads the whole file (a Standard MIDI File, or one wrapped in RIFF) in one pass over the bytes;
// every loop moves forward or stops. Events that are valid but mean nothing to a synthesiser (meta
// events other than the tempo and the end of a track, system common and real-time bytes that stray
// into a track, system-exclusive continuations) are skipped.
std::variant<Song, SmfFault> read_smf(std::string_view bytes);

} // namespace winmm
