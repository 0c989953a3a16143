// smf.cpp: the Standard MIDI File reader. The header chunk "MThd" gives the format, the track
// count and the division; then come chunks of a four-byte type and a big-endian length, the
// tracks being "MTrk" and every other type skipped. A track is a run of events, each after a
// variable-length delta time in ticks.
#include "smf.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace winmm {
namespace {

constexpr size_t kChunkHeader = 8;
constexpr std::uint32_t kHeaderLength = 6;
// Until the first tempo event: 120 quarter notes a minute.
constexpr std::uint32_t kDefaultTempoUs = 500000;
constexpr std::uint64_t kNsPerMs = 1000000;
// Past this a time is only "too long": saturating here keeps the arithmetic in range.
constexpr std::uint64_t kLongestNs = std::uint64_t{0xFFFFFFFF} * kNsPerMs;
constexpr std::uint64_t kPastLongestNs = kLongestNs + 1;

constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kSysex = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7; // also the status of an escape or a continuation

std::uint8_t byte_at(std::string_view b, size_t at) {
    return static_cast<std::uint8_t>(b[at]);
}

std::uint32_t be32(std::string_view b, size_t at) {
    return std::uint32_t{byte_at(b, at)} << 24 | std::uint32_t{byte_at(b, at + 1)} << 16 |
           std::uint32_t{byte_at(b, at + 2)} << 8 | byte_at(b, at + 3);
}

std::uint32_t be16(std::string_view b, size_t at) {
    return std::uint32_t{byte_at(b, at)} << 8 | byte_at(b, at + 1);
}

// How many data bytes follow a system common or real-time status that strayed into a track.
int system_data_bytes(std::uint8_t status) {
    switch (status) {
        case 0xF1: // time code quarter frame
        case 0xF3: // song select
            return 1;
        case 0xF2: // song position
            return 2;
        default:
            return 0;
    }
}

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t us_per_quarter;
};

// Ticks become nanoseconds as ticks * num / den: for a metrical division num is the tempo in
// nanoseconds a quarter note and den the ticks a quarter note; for a SMPTE division both are
// fixed by the frame rate and the ticks a frame.
struct Rate {
    std::uint64_t num;
    std::uint64_t den;
};

// The events of all tracks as read, each timed in ticks (in SmfEvent::ns until they are timed).
struct Reading {
    Song song;
    std::vector<TempoChange> tempo;
    std::uint64_t end_tick = 0;
};

// One track chunk's body.
class TrackReader {
  public:
    TrackReader(std::string_view track, Reading& out) : track_(track), out_(out) {}

    std::optional<SmfFault> read() {
        while (at_ < track_.size()) {
            std::uint32_t delta = 0;
            if (auto fault = number(delta)) {
                return fault;
            }
            tick_ += delta;
            if (at_ >= track_.size()) {
                return SmfFault::event_past_track; // a delta time with no event after it
            }
            const std::uint8_t lead = byte_at(track_, at_);
            std::optional<SmfFault> fault;
            if (lead == kMeta) {
                bool ended = false;
                fault = meta(ended);
                if (!fault && ended) {
                    break;
                }
            } else if (lead == kSysex || lead == kSysexEnd) {
                fault = sysex(lead);
            } else if (lead > kSysex) {
                stray_system(lead);
            } else {
                fault = channel(lead);
            }
            if (fault) {
                return fault;
            }
        }
        out_.end_tick = std::max(out_.end_tick, tick_);
        return std::nullopt;
    }

  private:
    // A variable-length number: seven bits a byte, most significant first, at most four bytes.
    std::optional<SmfFault> number(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; i++) {
            if (at_ >= track_.size()) {
                return SmfFault::event_past_track;
            }
            const std::uint8_t b = byte_at(track_, at_++);
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) {
                return std::nullopt;
            }
        }
        return SmfFault::long_number;
    }

    // A length, then that many bytes, all inside the track: where the bytes start.
    std::optional<SmfFault> body(std::uint32_t& length, size_t& start) {
        if (auto fault = number(length)) {
            return fault;
        }
        if (length > track_.size() - at_) {
            return SmfFault::event_past_track;
        }
        start = at_;
        at_ += length;
        return std::nullopt;
    }

    std::optional<SmfFault> meta(bool& ended) {
        at_++;
        if (at_ >= track_.size()) {
            return SmfFault::event_past_track;
        }
        const std::uint8_t type = byte_at(track_, at_++);
        std::uint32_t length = 0;
        size_t start = 0;
        if (auto fault = body(length, start)) {
            return fault;
        }
        if (type == kMetaEndOfTrack) {
            ended = true; // whatever follows in the chunk is not part of the track
        } else if (type == kMetaTempo && length == 3) {
            const std::uint32_t us = std::uint32_t{byte_at(track_, start)} << 16 |
                                     std::uint32_t{byte_at(track_, start + 1)} << 8 |
                                     byte_at(track_, start + 2);
            out_.tempo.push_back({tick_, us});
        }
        return std::nullopt;
    }

    // A system-exclusive message goes to the synthesiser without its framing bytes; an escape
    // or continuation packet (0xF7) carries nothing a synthesiser needs on its own.
    std::optional<SmfFault> sysex(std::uint8_t lead) {
        at_++;
        std::uint32_t length = 0;
        size_t start = 0;
        if (auto fault = body(length, start)) {
            return fault;
        }
        if (lead != kSysex) {
            return std::nullopt;
        }
        if (length > 0 && byte_at(track_, start + length - 1) == kSysexEnd) {
            length--;
        }
        Song& song = out_.song;
        SmfEvent e{};
        e.ns = tick_;
        e.status = kSysex;
        e.sysex_at = static_cast<std::uint32_t>(song.sysex.size());
        e.sysex_size = length;
        song.sysex.append(track_.substr(start, length));
        song.events.push_back(e);
        return std::nullopt;
    }

    // Not valid in a file, but harmless: the status and whatever data bytes it has are skipped,
    // and the running status stays.
    void stray_system(std::uint8_t status) {
        at_++;
        for (int n = system_data_bytes(status); n > 0; n--) {
            if (at_ >= track_.size() || byte_at(track_, at_) >= 0x80) {
                break;
            }
            at_++;
        }
    }

    std::optional<SmfFault> channel(std::uint8_t lead) {
        if (lead >= 0x80) {
            running_ = lead;
            at_++;
        } else if (running_ == 0) {
            return SmfFault::no_status;
        }
        // Program change and channel pressure have one data byte, the others two.
        const size_t count = (running_ & 0xE0) == 0xC0 ? 1 : 2;
        if (track_.size() - at_ < count) {
            return SmfFault::event_past_track;
        }
        SmfEvent e{};
        e.ns = tick_;
        e.status = running_;
        e.data1 = byte_at(track_, at_);
        e.data2 = count == 2 ? byte_at(track_, at_ + 1) : 0;
        if ((e.data1 | e.data2) & 0x80) {
            return SmfFault::no_status; // a status byte where the message needs its data
        }
        at_ += count;
        out_.song.events.push_back(e);
        return std::nullopt;
    }

    std::string_view track_;
    Reading& out_;
    size_t at_ = 0;
    std::uint64_t tick_ = 0;
    std::uint8_t running_ = 0;
};

std::uint64_t scaled(std::uint64_t ticks, const Rate& rate) {
    const unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * rate.num / rate.den;
    return ns > kPastLongestNs ? kPastLongestNs : static_cast<std::uint64_t>(ns);
}

// Times ticks through the tempo map, each from the start of its tempo's stretch, so that no
// rounding adds up.
class Clock {
  public:
    Clock(std::vector<TempoChange> tempo, std::optional<Rate> smpte, std::uint32_t division)
        : tempo_(std::move(tempo)), smpte_(smpte), division_(division) {
        std::stable_sort(tempo_.begin(), tempo_.end(),
                         [](const auto& a, const auto& b) { return a.tick < b.tick; });
    }

    // Ticks in rising order.
    std::uint64_t ns(std::uint64_t tick) {
        if (smpte_) {
            return scaled(tick, *smpte_);
        }
        while (next_ < tempo_.size() && tempo_[next_].tick <= tick) {
            base_ns_ = at(tempo_[next_].tick);
            base_tick_ = tempo_[next_].tick;
            us_per_quarter_ = tempo_[next_].us_per_quarter;
            next_++;
        }
        return at(tick);
    }

  private:
    std::uint64_t at(std::uint64_t tick) const {
        const Rate rate{std::uint64_t{us_per_quarter_} * 1000, division_};
        return std::min(kPastLongestNs, base_ns_ + scaled(tick - base_tick_, rate));
    }

    std::vector<TempoChange> tempo_;
    std::optional<Rate> smpte_;
    std::uint64_t division_;
    size_t next_ = 0;
    std::uint64_t base_tick_ = 0;
    std::uint64_t base_ns_ = 0;
    std::uint32_t us_per_quarter_ = kDefaultTempoUs;
};

// The SMPTE rate of a division whose top bit is set: the negative frames a second in the high
// byte (-29 standing for 29.97 drop-frame), the ticks a frame in the low byte.
std::optional<Rate> smpte_rate(std::uint32_t division) {
    const int frames = -static_cast<std::int8_t>(division >> 8);
    const std::uint32_t ticks = division & 0xFF;
    if (ticks == 0) {
        return std::nullopt;
    }
    if (frames == 29) {
        return Rate{1000000000ull * 1001, 30000ull * ticks};
    }
    return Rate{1000000000ull, static_cast<std::uint64_t>(frames) * ticks};
}

std::uint32_t le32(std::string_view b, size_t at) {
    return std::uint32_t{byte_at(b, at + 3)} << 24 | std::uint32_t{byte_at(b, at + 2)} << 16 |
           std::uint32_t{byte_at(b, at + 1)} << 8 | byte_at(b, at);
}

// The Standard MIDI File inside a RIFF MIDI file ("RIFF", its size, "RMID", then chunks of a
// four-byte type and a little-endian size, each padded to an even length): the body of its
// "data" chunk. Empty when there is no whole one.
std::string_view riff_midi_data(std::string_view bytes) {
    size_t at = 12;
    while (bytes.size() - at >= kChunkHeader) {
        const std::uint32_t size = le32(bytes, at + 4);
        if (size > bytes.size() - at - kChunkHeader) {
            return {};
        }
        if (bytes.substr(at, 4) == "data") {
            return bytes.substr(at + kChunkHeader, size);
        }
        at += kChunkHeader + size;
        if (size % 2 != 0) {
            if (at == bytes.size()) {
                return {};
            }
            at++;
        }
    }
    return {};
}

} // namespace

bool is_riff_midi(std::string_view bytes) {
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "RMID";
}

std::variant<Song, SmfFault> read_smf(std::string_view bytes) {
    if (is_riff_midi(bytes)) {
        bytes = riff_midi_data(bytes);
        if (bytes.empty()) {
            return SmfFault::chunk_past_end;
        }
    }
    if (bytes.substr(0, 4) != "MThd") {
        return SmfFault::not_midi;
    }
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return SmfFault::too_long;
    }
    if (bytes.size() < kChunkHeader + kHeaderLength) {
        return SmfFault::chunk_past_end;
    }
    const std::uint32_t header_length = be32(bytes, 4);
    if (header_length < kHeaderLength) {
        return SmfFault::bad_header;
    }
    if (header_length > bytes.size() - kChunkHeader) {
        return SmfFault::chunk_past_end;
    }
    const std::uint32_t format = be16(bytes, 8);
    const std::uint32_t tracks = be16(bytes, 10);
    const std::uint32_t division = be16(bytes, 12);
    if (tracks == 0) {
        return SmfFault::bad_header;
    }
    if (format > 1) {
        return SmfFault::format;
    }
    std::optional<Rate> smpte;
    if (division & 0x8000) {
        smpte = smpte_rate(division);
        if (!smpte) {
            return SmfFault::division;
        }
    } else if (division == 0) {
        return SmfFault::division;
    }

    Reading reading;
    size_t at = kChunkHeader + header_length;
    for (std::uint32_t found = 0; found < tracks;) {
        if (bytes.size() - at < kChunkHeader) {
            return SmfFault::chunk_past_end;
        }
        const std::uint32_t length = be32(bytes, at + 4);
        if (length > bytes.size() - at - kChunkHeader) {
            return SmfFault::chunk_past_end;
        }
        if (bytes.substr(at, 4) == "MTrk") {
            if (auto fault = TrackReader(bytes.substr(at + kChunkHeader, length), reading).read()) {
                return *fault;
            }
            found++;
        }
        at += kChunkHeader + length;
    }

    Song& song = reading.song;
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const SmfEvent& a, const SmfEvent& b) { return a.ns < b.ns; });
    Clock clock(std::move(reading.tempo), smpte, division);
    for (SmfEvent& e : song.events) {
        e.ns = clock.ns(e.ns);
    }
    song.length_ns = clock.ns(reading.end_tick);
    if (song.length_ns > kLongestNs) {
        return SmfFault::too_long;
    }
    return std::move(song);
}

} // namespace winmm
