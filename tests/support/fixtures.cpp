// fixtures.cpp: writers of WAV, MIDI and encoded files, and the level of a WAV recording.
#include "fixtures.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>

namespace fixtures {
namespace {

// Makes the audio files the tests play and measures what was recorded of them. WAV and MIDI files
// are composed whole in a string, least significant byte first for WAV and most significant first
// for MIDI, and go to disk through write_bytes. Encoding and decoding go through GStreamer
// pipelines that block until run_to_end has seen their end. For measuring, read_wav turns a file
// into interleaved samples, which are reduced to a mean level or to one value a frame; the span,
// gap and onset searches then work on those vectors by frame index. Writers throw when they fail,
// while the WAV measures answer -1 or an empty vector.
constexpr int kRate = 44100;
constexpr int kChannels = 2;

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// MIDI chunk lengths have their high byte first: 6 becomes 00 00 00 06.
void put32_be(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// MIDI's variable-length quantity: seven bits a byte, most significant first.
void put_vlq(std::string& out, std::uint32_t v) {
    // The last byte has its top bit clear, which ends the quantity; the bytes put before it have
    // the bit set. 200 (0xC8) gives 0x48, then 0x81 in front: 81 48. Zero still gives one byte.
    std::string bytes(1, static_cast<char>(v & 0x7F));
    while ((v >>= 7) != 0) {
        bytes.insert(bytes.begin(), static_cast<char>((v & 0x7F) | 0x80));
    }
    out += bytes;
}

std::uint32_t get16(const std::string& b, size_t at) {
    // Where char is signed, a byte of 0x80 or more would extend its sign over the high bits
    // without the casts. The caller makes sure that at + 1 is inside the string.
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::uint32_t get32(const std::string& b, size_t at) {
    return get16(b, at) | get16(b, at + 2) << 16;
}

struct GstUnref {
    // Pipelines, buses and elements are all GstObjects, so one deleter serves every unique_ptr
    // here.
    void operator()(gpointer p) const { gst_object_unref(p); }
};

GstElement* add(GstElement* pipeline, const char* factory) {
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (e == nullptr) {
        throw std::runtime_error(std::string("no GStreamer element ") + factory);
    }
    // The bin takes over the new element's floating reference. The pointer returned is only
    // borrowed: it is good while the pipeline lives and must not be unreferenced.
    gst_bin_add(GST_BIN(pipeline), e);
    return e;
}

// Plays the pipeline to its end; throws when it fails or does not end.
void run_to_end(GstElement* pipeline, const std::string& what) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::unique_ptr<GstBus, GstUnref> bus(gst_element_get_bus(pipeline));
    // The bus queues its messages, so an end or error posted before this call is not missed. After
    // 30 seconds without either the result is null, which counts as a failure.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus.get(), 30 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) {
        gst_message_unref(message);
    }
    // Elements must be back in the NULL state before their last reference goes, so this comes
    // before the throw. It also makes the file sink close its file before anyone reads it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (!ok) {
        throw std::runtime_error(what + " failed");
    }
}

} // namespace

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open ends here too, since writing to a failed stream leaves it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string read_bytes(const std::string& path) {
    // A file that does not open gives an empty string and no exception; read_wav then turns it
    // down as too short.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// A 16-bit stereo PCM WAV file of the frames, both channels alike: sample(i) in [-1, 1].
template <class Sample>
void write_pcm(const std::string& path, std::uint32_t frames, Sample sample) {
    const std::uint32_t data_size = frames * kChannels * 2;
    std::string out = "RIFF";
    // The RIFF size counts what follows its own eight bytes: the header is 44 bytes, so 36 plus
    // the data. One second is 44100 frames of 4 bytes, 176400 bytes of data.
    put32(out, 36 + data_size);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, kChannels);
    put32(out, kRate);
    put32(out, kRate * kChannels * 2);
    put16(out, kChannels * 2);
    put16(out, 16);
    out += "data";
    put32(out, data_size);
    for (std::uint32_t i = 0; i < frames; i++) {
        // Scaling by 32767 rather than 32768 keeps +1 within 16 bits. A sample outside [-1, 1]
        // would not fit.
        const auto value = static_cast<std::int16_t>(std::lround(sample(i) * 32767));
        for (int c = 0; c < kChannels; c++) {
            put16(out, static_cast<std::uint16_t>(value));
        }
    }
    write_bytes(path, out);
}

} // namespace

void write_wav(const std::string& path, double seconds, double freq) {
    // Part frames are cut off, and 0 seconds gives a valid header with no data. The sine peaks at
    // half of full scale.
    write_pcm(path, static_cast<std::uint32_t>(seconds * kRate),
              [&](std::uint32_t i) { return 0.5 * std::sin(2 * M_PI * freq * i / kRate); });
}

std::string midi_bytes(const std::vector<Note>& notes, int program) {
    std::string track;
    put_vlq(track, 0);
    track += "\xFF\x51\x03";
    track += "\x07\xA1\x20"; // 500000 microseconds a quarter note: 120 a minute
    // Every event needs a delta time before it, even one at the very start. At the tempo above two
    // quarter notes pass in a second.
    put_vlq(track, 0);
    track += static_cast<char>(0xC0);
    track += static_cast<char>(program & 0x7F);
    std::uint32_t rest = 0;
    for (const Note& n : notes) {
        // A note of velocity 0 is a rest: it writes no event, and its ticks are added to the delta
        // of the next note. A rest of 240 ticks between two notes makes the second note-on come
        // 240 ticks after the first note's end.
        if (n.velocity == 0) {
            rest += static_cast<std::uint32_t>(n.ticks);
            continue;
        }
        put_vlq(track, rest);
        track += static_cast<char>(0x90);
        track += static_cast<char>(n.key & 0x7F);
        track += static_cast<char>(n.velocity & 0x7F);
        put_vlq(track, static_cast<std::uint32_t>(n.ticks));
        track += static_cast<char>(0x80);
        track += static_cast<char>(n.key & 0x7F);
        track += '\0';
        rest = 0;
    }
    // A rest at the end of the tune goes before the end-of-track event, so it still counts in the
    // length of the file.
    put_vlq(track, rest);
    // The length is given because the literal holds a zero byte, where a plain C string would
    // stop.
    track += std::string("\xFF\x2F\x00", 3);

    std::string out = "MThd";
    put32_be(out, 6);
    out += std::string("\x00\x00\x00\x01", 4); // format 0, one track
    out += static_cast<char>(kTicksPerQuarter >> 8);
    out += static_cast<char>(kTicksPerQuarter & 0xFF);
    out += "MTrk";
    // The chunk states its length before its data, so the track has to be built first.
    put32_be(out, static_cast<std::uint32_t>(track.size()));
    return out + track;
}

void write_midi(const std::string& path, const std::vector<Note>& notes, int program) {
    write_bytes(path, midi_bytes(notes, program));
}

std::vector<Note> one_second_tune() {
    const int quarter_second = kTicksPerSecond / 4;
    return {{60, 100, quarter_second},
            {64, 100, quarter_second},
            {67, 100, quarter_second},
            {72, 100, quarter_second}};
}

void write_truncated_midi(const std::string& path) {
    const std::string whole = midi_bytes(one_second_tune());
    // The file header takes 14 bytes and the track's chunk header 8. Both stay whole and half of
    // the track data is cut, so the track claims more bytes than the file holds.
    const size_t track_start = 14 + 8;
    write_bytes(path, whole.substr(0, track_start + (whole.size() - track_start) / 2));
}

void write_encoded(const std::string& path, Encoding encoding, double seconds, double freq) {
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        throw std::runtime_error("GStreamer does not start");
    }
    std::unique_ptr<GstElement, GstUnref> pipeline(gst_pipeline_new(nullptr));
    // The elements in the order they are linked: source, converter, encoder, muxer if there is
    // one, sink. The pipeline owns them.
    std::vector<GstElement*> chain;
    const std::string noisy = path + ".wav";
    if (encoding == Encoding::mp3_estimated) {
        // Noise first, then the tone: the first frames take many more bits than the rest, so
        // a length reckoned from their rate falls well short of the file's.
        std::minstd_rand random(1);
        // The engine's fixed seed gives the same random sequence in each run.
        std::uniform_real_distribution<double> noise(-0.5, 0.5);
        const auto frames = static_cast<std::uint32_t>(seconds * kRate);
        write_pcm(noisy, frames, [&](std::uint32_t i) {
            // The first fifth is noise: of 4 seconds, 176400 frames, the first 35280, or 0.8
            // seconds.
            return i < frames / 5 ? noise(random) : 0.5 * std::sin(2 * M_PI * freq * i / kRate);
        });
        chain.push_back(add(pipeline.get(), "filesrc"));
        g_object_set(chain.back(), "location", noisy.c_str(), nullptr);
        chain.push_back(add(pipeline.get(), "wavparse"));
    } else {
        // The length is rounded to a hundredth of a second: 1.5 seconds is 150 buffers. The count
        // is cast to int because g_object_set reads each argument by its property's type.
        chain.push_back(add(pipeline.get(), "audiotestsrc"));
        // 441 samples a buffer: a hundred buffers a second.
        g_object_set(chain.back(), "freq", freq, "volume", 0.5, "samplesperbuffer", 441,
                     "num-buffers", static_cast<int>(std::lround(seconds * 100)), nullptr);
    }
    chain.push_back(add(pipeline.get(), "audioconvert"));
    switch (encoding) {
        case Encoding::mp3:
            // With the Xing header that encoders write, so the length is known from the start.
            chain.push_back(add(pipeline.get(), "lamemp3enc"));
            chain.push_back(add(pipeline.get(), "xingmux"));
            break;
        case Encoding::mp3_estimated:
            chain.push_back(add(pipeline.get(), "lamemp3enc"));
            // Aiming at a quality lets the bit rate follow the sound, so noise and tone differ in
            // size. No xingmux follows, so no header tells the number of frames.
            g_object_set(chain.back(), "target", 0, "quality", 2.0f, nullptr);
            break;
        case Encoding::ogg_vorbis:
            chain.push_back(add(pipeline.get(), "vorbisenc"));
            chain.push_back(add(pipeline.get(), "oggmux"));
            break;
        case Encoding::flac:
            chain.push_back(add(pipeline.get(), "flacenc"));
            break;
    }
    GstElement* sink = add(pipeline.get(), "filesink");
    g_object_set(sink, "location", path.c_str(), nullptr);
    chain.push_back(sink);
    for (size_t i = 0; i + 1 < chain.size(); i++) {
        if (!gst_element_link(chain[i], chain[i + 1])) {
            throw std::runtime_error("cannot link the encoding pipeline");
        }
    }
    run_to_end(pipeline.get(), "encoding " + path);
    // Only the estimated MP3 has made this file; removing one that does not exist is no error.
    std::filesystem::remove(noisy);
}

void decode_to_wav(const std::string& path, const std::string& wav_path) {
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        throw std::runtime_error("GStreamer does not start");
    }
    GError* error = nullptr;
    // The fixed output format is one read_wav accepts. The paths are set as properties afterwards,
    // so blanks or quotes in them cannot upset the parsing of this text.
    std::unique_ptr<GstElement, GstUnref> pipeline(gst_parse_launch(
        "filesrc name=in ! decodebin ! audioconvert ! audioresample ! "
        "audio/x-raw,format=S16LE,rate=44100,channels=2 ! wavenc ! filesink name=out",
        &error));
    // A pipeline may come back along with an error; the unique_ptr releases it in that case.
    if (error != nullptr) {
        g_error_free(error);
        throw std::runtime_error("cannot make the decoding pipeline");
    }
    // The lookup returns a new reference, unlike the pointer from add, so it has to be released.
    std::unique_ptr<GstElement, GstUnref> in(gst_bin_get_by_name(GST_BIN(pipeline.get()), "in"));
    std::unique_ptr<GstElement, GstUnref> out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    g_object_set(in.get(), "location", path.c_str(), nullptr);
    g_object_set(out.get(), "location", wav_path.c_str(), nullptr);
    run_to_end(pipeline.get(), "decoding " + path);
}

namespace {

// The samples of a 16-bit PCM WAV file, interleaved.
struct Pcm {
    // Zero means that no format chunk has been read yet. Once read_wav succeeds, channels and rate
    // are above zero, so its callers divide by them without a check.
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
};

bool read_wav(const std::string& path, Pcm& pcm) {
    const std::string b = read_bytes(path);
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        return false;
    }
    std::uint32_t bits = 0;
    size_t at = 12;
    // Having room for a whole chunk header also keeps the subtraction in the size below from
    // wrapping under zero.
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        // A recording cut off while being written may claim more data than it holds.
        const size_t size = std::min<size_t>(get32(b, at + 4), b.size() - at - 8);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16) {
            const std::uint32_t format = get16(b, body);
            if (format != 1 && format != 0xFFFE) {
                return false;
            }
            pcm.channels = get16(b, body + 2);
            pcm.rate = get32(b, body + 4);
            bits = get16(b, body + 14);
        } else if (id == "data") {
            // The format chunk has to come before the data, as the samples cannot be understood
            // without it.
            if (pcm.channels == 0 || pcm.rate == 0 || bits != 16) {
                return false;
            }
            // A part frame at the end is dropped: 10 bytes of stereo give 2 frames, and the last 2
            // bytes are left out.
            const size_t frames = size / (pcm.channels * 2);
            pcm.samples.resize(frames * pcm.channels);
            for (size_t i = 0; i < pcm.samples.size(); i++) {
                pcm.samples[i] = static_cast<std::int16_t>(get16(b, body + i * 2));
            }
            return true;
        }
        // RIFF chunks are padded to an even length, and the padding is not in their size: a chunk
        // of 5 bytes takes 6.
        at = body + size + (size & 1);
    }
    return false;
}

} // namespace

// Measures from one time to another in seconds, a negative end meaning the end of the file; the
// start must not be negative. An unreadable file gives -1, which no threshold of loudness can take
// for sound, and an empty range gives 0.
double wav_rms(const std::string& path, double from, double to) {
    Pcm pcm;
    if (!read_wav(path, pcm)) {
        return -1;
    }
    const size_t frames = pcm.samples.size() / pcm.channels;
    const auto first = std::min(frames, static_cast<size_t>(from * pcm.rate));
    const size_t last = to < 0 ? frames : std::min(frames, static_cast<size_t>(to * pcm.rate));
    if (last <= first) {
        return 0;
    }
    double sum = 0;
    for (size_t i = first * pcm.channels; i < last * pcm.channels; i++) {
        const double v = pcm.samples[i] / 32768.0;
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>((last - first) * pcm.channels));
}

// Averages the channels, so opposite signals cancel out. On failure the rate is left as the caller
// set it, so it should be set beforehand.
std::vector<float> wav_mono(const std::string& path, int& rate) {
    Pcm pcm;
    if (!read_wav(path, pcm)) {
        return {};
    }
    rate = static_cast<int>(pcm.rate);
    std::vector<float> mono(pcm.samples.size() / pcm.channels);
    for (size_t f = 0; f < mono.size(); f++) {
        float sum = 0;
        for (size_t c = 0; c < pcm.channels; c++) {
            sum += pcm.samples[f * pcm.channels + c] / 32768.0f;
        }
        mono[f] = sum / static_cast<float>(pcm.channels);
    }
    return mono;
}

std::vector<float> wav_level(const std::string& path, int& rate) {
    Pcm pcm;
    if (!read_wav(path, pcm)) {
        return {};
    }
    rate = static_cast<int>(pcm.rate);
    std::vector<float> level(pcm.samples.size() / pcm.channels);
    for (size_t f = 0; f < level.size(); f++) {
        for (size_t c = 0; c < pcm.channels; c++) {
            // The louder channel counts and signs are dropped, so unlike in wav_mono nothing
            // cancels out and sound in a single channel is seen in full.
            level[f] = std::max(level[f], std::fabs(pcm.samples[f * pcm.channels + c] / 32768.0f));
        }
    }
    return level;
}

// The span runs from the first loud frame to one past the last, so last - first is its length.
// Levels of quiet, loud, loud, quiet give 1 and 3. With nothing loud the Span stays as it was
// constructed.
Span sounding(const std::vector<float>& level) {
    Span span;
    auto loud = [](float v) { return v > kQuiet; };
    auto first = std::find_if(level.begin(), level.end(), loud);
    if (first == level.end()) {
        return span;
    }
    span.first = static_cast<size_t>(first - level.begin());
    span.last =
        level.size() -
        static_cast<size_t>(std::find_if(level.rbegin(), level.rend(), loud) - level.rbegin());
    return span;
}

size_t longest_quiet(const std::vector<float>& level, size_t from, size_t to) {
    size_t run = 0;
    size_t longest = 0;
    for (size_t i = from; i < std::min(to, level.size()); i++) {
        // A level of exactly kQuiet is still quiet. The result is in frames, and 0 when the range
        // is empty or starts past the end.
        run = level[i] > kQuiet ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

std::vector<double> onsets_ms(const std::vector<float>& mono, int rate) {
    // The loudest millisecond sets the scale: a sound starts where the level, after at least
    // 30 ms below a twentieth of it, rises above a fifth of it; the start is the first sample
    // of that rise above the twentieth.
    const size_t block = std::max(1, rate / 1000);
    std::vector<float> peaks;
    // Each block keeps its highest absolute sample; at 44100 a second a block is 44 samples. The
    // last block may be shorter.
    for (size_t at = 0; at < mono.size(); at += block) {
        float peak = 0;
        for (size_t i = at; i < std::min(mono.size(), at + block); i++) {
            peak = std::max(peak, std::fabs(mono[i]));
        }
        peaks.push_back(peak);
    }
    const float loudest = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
    std::vector<double> found;
    // In pure silence both thresholds would be 0, and every block would pass for loud.
    if (loudest <= 0) {
        return found;
    }
    const float quiet = loudest / 20;
    const float loud = loudest / 5;
    // Starting with the full run lets a sound at the very beginning count as an onset.
    size_t quiet_run = 30;
    size_t rise = SIZE_MAX; // the block a rise began in, while it has not yet been counted
    for (size_t b = 0; b < peaks.size(); b++) {
        if (peaks[b] < quiet) {
            quiet_run++;
            continue;
        }
        // A block above quiet but not yet loud only marks where a rise may begin. With a peak of
        // 0.5 the thresholds are 0.025 and 0.1: after 40 silent blocks, 0.03 in block 40 and 0.2
        // in block 42 put the onset in block 40. A dip shorter than 30 blocks keeps the mark, a
        // longer one moves it.
        if (quiet_run >= 30) {
            rise = b;
        }
        quiet_run = 0;
        if (peaks[b] >= loud && rise != SIZE_MAX) {
            size_t first = rise * block;
            // This ends inside the block, because the block's peak was not below quiet when the
            // rise was marked.
            while (std::fabs(mono[first]) < quiet) {
                first++;
            }
            found.push_back(1000.0 * static_cast<double>(first) / rate);
            // The mark is cleared so that a sound going on is counted once; only another 30 quiet
            // blocks allow a new one.
            rise = SIZE_MAX;
        }
    }
    return found;
}

} // namespace fixtures
