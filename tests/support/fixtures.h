// fixtures.h: media files the tests write for themselves (so that no binary fixture is
// committed), and the reading of what a recording holds.
#pragma once

#include <string>
#include <vector>

namespace fixtures {

// A 16-bit stereo 44100 Hz PCM WAV file: a sine of freq Hz at half scale for seconds.
void write_wav(const std::string& path, double seconds, double freq);

// One note of a MIDI tune: a key (60 is middle C), how hard it is struck (1-127), and how long
// it sounds in ticks. A rest is a note with velocity 0.
struct Note {
    int key;
    int velocity;
    int ticks;
};
// Ticks per quarter note, and the tempo: 120 quarter notes a minute, so 960 ticks a second.
constexpr int kTicksPerQuarter = 480;
constexpr int kTicksPerSecond = 960;

// The bytes of a one-track (format 0) Standard MIDI File: the notes one after another on
// channel 0 with the General MIDI instrument program (0 = acoustic grand piano).
std::string midi_bytes(const std::vector<Note>& notes, int program = 0);
void write_midi(const std::string& path, const std::vector<Note>& notes, int program = 0);
// A short tune of about a second: four notes of a quarter second each.
std::vector<Note> one_second_tune();
// A MIDI file of the one-second tune, cut off in the middle of its track.
void write_truncated_midi(const std::string& path);

// Encoded with GStreamer's encoders: a sine of freq Hz for seconds. mp3_estimated has a
// variable bit rate and no header that counts its frames, and opens with a fifth of noise: its
// length is only an estimate, and falls short.
enum class Encoding { mp3, mp3_estimated, ogg_vorbis, flac };
void write_encoded(const std::string& path, Encoding encoding, double seconds, double freq);
// Decodes any file GStreamer plays into a 16-bit 44100 Hz stereo WAV file.
void decode_to_wav(const std::string& path, const std::string& wav_path);

// Any bytes.
void write_bytes(const std::string& path, const std::string& bytes);
// A whole file; empty when it can't be read.
std::string read_bytes(const std::string& path);

// The RMS level (full scale 1.0) of a 16-bit PCM WAV file over [from, to) seconds, to < 0 for
// the end; 0 for an empty window, -1 when the file is no such WAV.
double wav_rms(const std::string& path, double from = 0, double to = -1);

// The mono mix (full scale 1.0) of a 16-bit PCM WAV file, and its rate; empty when it is no such
// WAV.
std::vector<float> wav_mono(const std::string& path, int& rate);

// Per frame of a 16-bit PCM WAV file, the larger of its channels' magnitudes (full scale 1.0),
// and its rate; empty when it is no such WAV.
std::vector<float> wav_level(const std::string& path, int& rate);
// A 16-bit sample of 64 (of 32767): below it a listener and the bench take sound for silence.
constexpr float kQuiet = 64.0f / 32767;
// The frames from the first above kQuiet to the last, [first, last); first == last when none is.
struct Span {
    size_t first = 0;
    size_t last = 0;
};
Span sounding(const std::vector<float>& level);
// The longest run of frames at or below kQuiet in level[from, to).
size_t longest_quiet(const std::vector<float>& level, size_t from, size_t to);

// Where each sound of a recording starts, in milliseconds: a sound that rises out of at least
// 30 ms of near silence. For short, struck sounds.
std::vector<double> onsets_ms(const std::vector<float>& mono, int rate);

} // namespace fixtures
