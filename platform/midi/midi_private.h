/* midi_private.h: what the MIDI module (loaded the first time a MIDI file opens) hands the layer,
   the one header of it that winmm includes: a synthesiser on FluidSynth that plays a read song,
   behind one versioned table of functions. Plain C on both sides: the song is lent as arrays, the
   sound comes back as interleaved floats. A process that plays no MIDI never maps FluidSynth and
   the many libraries it brings. */
#ifndef NALVO_PLATFORM_MIDI_PRIVATE_H
#define NALVO_PLATFORM_MIDI_PRIVATE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The module's one exported entry. Its file name, beside the program binary, is the build's
   NALVO_MIDI_MODULE_FILE, given to the code that loads it. */
#define NALVO_MIDI_MODULE_ENTRY "nalvo_midi_module"
/* Raised whenever the table or the records change incompatibly; a mismatch is a failed load. */
#define NALVO_MIDI_MODULE_VERSION 2

/* The sound a synthesiser renders: frames at this rate, of this many interleaved channels. */
enum { NALVO_MIDI_RATE = 44100, NALVO_MIDI_CHANNELS = 2 };

/* One event for the synthesiser: a channel message (status 0x80-0xEF with its one or two data
   bytes), or a system-exclusive message (status 0xF0) whose body (without the leading 0xF0 and
   the closing 0xF7) is sysex_size bytes from sysex_at in the song's sysex. */
typedef struct NalvoMidiEvent {
    uint64_t ns; /* from the start of the song */
    uint32_t sysex_at;
    uint32_t sysex_size;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
} NalvoMidiEvent;

/* A read song, lent to a synthesiser: it must stay as it is for the synthesiser's whole life. */
typedef struct NalvoMidiSong {
    const NalvoMidiEvent* events; /* in play order */
    size_t count;
    const char* sysex; /* the bodies of the system-exclusive events */
    size_t sysex_size;
    uint64_t length_ns; /* to the end of the longest track */
} NalvoMidiSong;

typedef struct NalvoMidiSynth NalvoMidiSynth;

typedef struct NalvoMidiModule {
    unsigned version; /* NALVO_MIDI_MODULE_VERSION */
    unsigned size;    /* sizeof(NalvoMidiModule) */

    /* A synthesiser for the song with the soundfont (a path), at the song's start; null when the
       soundfont does not load. */
    NalvoMidiSynth* (*make)(const NalvoMidiSong* song, const char* soundfont);
    void (*destroy)(NalvoMidiSynth* synth);
    /* Moves to a frame (past the end: to the end). The synthesiser falls silent and is reset,
       then gets every event before the frame but the notes, so that programs, controllers and
       pitch bends stand as the song left them there. */
    void (*seek)(NalvoMidiSynth* synth, uint64_t frame);
    /* Renders up to `frames` frames into out; the count rendered, 0 once the end is reached. At
       the end the notes still held are released. */
    size_t (*render)(NalvoMidiSynth* synth, float* out, size_t frames);
    /* The frame the next render starts at. */
    uint64_t (*position)(const NalvoMidiSynth* synth);
    /* The next seek to the start follows on from the end without a pause, as a sequencer's
       rewind at the end of play: the notes the end released (and their reverberation) ring on
       into the start instead of being cut off. Any other seek ends them. */
    void (*follow_on)(NalvoMidiSynth* synth);
} NalvoMidiModule;

typedef const NalvoMidiModule* (*NalvoMidiModuleEntry)(void);

/* The frame a time in nanoseconds falls on, and the time a frame starts at: both sides of the
   table count alike. */
static inline uint64_t nalvo_midi_frame_at(uint64_t ns) {
    __extension__ typedef unsigned __int128 wide;
    return (uint64_t)((wide)ns * NALVO_MIDI_RATE / 1000000000u);
}
static inline uint64_t nalvo_midi_ns_at(uint64_t frame) {
    __extension__ typedef unsigned __int128 wide;
    return (uint64_t)((wide)frame * 1000000000u / NALVO_MIDI_RATE);
}

#ifdef __cplusplus
}
#endif

#endif
