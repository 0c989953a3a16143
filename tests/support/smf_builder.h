// smf_builder.h: the pieces of a Standard MIDI File, for tests that write their own (well made
// or not): the header chunk, track chunks, variable-length numbers and events.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace smf {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += static_cast<char>(v & 0xFF);
    }
    return out;
}

inline std::string be32(std::uint32_t v) {
    return bytes({static_cast<int>(v >> 24), static_cast<int>(v >> 16), static_cast<int>(v >> 8),
                  static_cast<int>(v)});
}

// Seven bits a byte, most significant first.
inline std::string vlq(std::uint32_t v) {
    std::string out(1, static_cast<char>(v & 0x7F));
    while ((v >>= 7) != 0) {
        out.insert(out.begin(), static_cast<char>((v & 0x7F) | 0x80));
    }
    return out;
}

// A delta time and the event's bytes.
inline std::string at(std::uint32_t delta, const std::string& event) {
    return vlq(delta) + event;
}

inline std::string note_on(int channel, int key, int velocity = 100) {
    return bytes({0x90 | channel, key, velocity});
}
inline std::string note_off(int channel, int key) {
    return bytes({0x80 | channel, key, 0});
}
inline std::string program(int channel, int number) {
    return bytes({0xC0 | channel, number});
}
// A tempo meta event: microseconds a quarter note.
inline std::string tempo(std::uint32_t us) {
    return bytes({0xFF, 0x51, 0x03, static_cast<int>(us >> 16), static_cast<int>(us >> 8),
                  static_cast<int>(us)});
}
inline std::string end_of_track() {
    return bytes({0xFF, 0x2F, 0x00});
}

inline std::string chunk(const std::string& type, const std::string& body) {
    return type + be32(static_cast<std::uint32_t>(body.size())) + body;
}

inline std::string header(int format, int tracks, int division) {
    return "MThd" + be32(6) +
           bytes({format >> 8, format, tracks >> 8, tracks, division >> 8, division});
}

// A whole file: the header, then each body as a track chunk.
inline std::string file(int format, int division, const std::vector<std::string>& tracks) {
    std::string out = header(format, static_cast<int>(tracks.size()), division);
    for (const std::string& t : tracks) {
        out += chunk("MTrk", t);
    }
    return out;
}

inline std::string le32(std::uint32_t v) {
    return bytes({static_cast<int>(v), static_cast<int>(v >> 8), static_cast<int>(v >> 16),
                  static_cast<int>(v >> 24)});
}

// A RIFF MIDI file (".rmi"): the chunks (type and body, each padded to an even length) in a
// RIFF form of type "RMID". riff_midi(smf) holds the file as its one "data" chunk.
inline std::string riff_midi(const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string form = "RMID";
    for (const auto& [type, body] : chunks) {
        form += type + le32(static_cast<std::uint32_t>(body.size())) + body;
        if (body.size() % 2 != 0) {
            form += '\0';
        }
    }
    return "RIFF" + le32(static_cast<std::uint32_t>(form.size())) + form;
}
inline std::string riff_midi(const std::string& smf) {
    return riff_midi({{"data", smf}});
}

// The file with one to four bytes changed, put in or taken out, past its "MThd" (so that it is
// still taken for MIDI).
inline std::string mutated(std::string b, std::mt19937& random) {
    for (int edits = 1 + static_cast<int>(random() % 4); edits > 0 && b.size() > 5; edits--) {
        const size_t at = 4 + random() % (b.size() - 4);
        switch (random() % 4) {
            case 0:
                b.insert(b.begin() + static_cast<long>(at), static_cast<char>(random()));
                break;
            case 1:
                b.erase(at, 1);
                break;
            default:
                b[at] = static_cast<char>(random());
                break;
        }
    }
    return b;
}

} // namespace smf
