// sf2_font.cpp: SoundFont 2 for FluidSynth, samples read on demand. The file is a RIFF form
// "sfbk" of three lists: INFO (skipped), sdta (the 16-bit samples, "smpl") and pdta (the tables:
// presets, instruments and samples, each with its zones, their generators and modulators). A
// note on a preset starts, for each preset zone and instrument zone whose key and velocity
// ranges hold it, one voice on that zone's sample, set up as the format lays down: instrument
// generators set the voice (a zone's own over its instrument's global zone), preset generators
// add to them, instrument modulators replace the default ones, preset modulators add to them.
#include "sf2_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace midi {
namespace {

// Generators by number.
constexpr int kGenInstrument = 41;
constexpr int kGenAttenuation = 48;
constexpr int kGenKeyRange = 43;
constexpr int kGenVelRange = 44;
constexpr int kGenSampleId = 53;
constexpr int kGenCount = 61;
// Sample types.
constexpr std::uint16_t kSampleRom = 0x8000;
constexpr std::uint16_t kSampleCompressed = 0x10;
// FluidSynth reads a few frames on each side of a sample as it interpolates; the format puts 46
// zero frames after each sample.
constexpr size_t kLeadFrames = 8;
constexpr size_t kTailFrames = 46;

std::uint16_t u16(std::string_view b, size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(std::string_view b, size_t at) {
    return u16(b, at) | std::uint32_t{u16(b, at + 2)} << 16;
}

// Generators a preset zone may hold that add to the instrument's: not the ranges, not the
// instrument, and none of the sample's own (offsets, key and velocity overrides, modes,
// exclusive class, root key), which only an instrument sets.
bool preset_may_add(int op) {
    switch (op) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 12:
        case 45:
        case 46:
        case 47:
        case 50:
        case 54:
        case 57:
        case 58:
        case kGenInstrument:
        case kGenKeyRange:
        case kGenVelRange:
        case kGenSampleId:
            return false;
        default:
            return op < kGenCount;
    }
}

struct Generator {
    std::uint16_t op;
    std::int16_t amount;
};

// EMU's hardware, which the format was made for, applies 0.4 of the attenuation a soundfont sets,
// and soundfonts are voiced for that; FluidSynth's own loader does the same.
float generator_value(const Generator& g) {
    return g.op == kGenAttenuation ? g.amount * 0.4f : g.amount;
}

struct Modulator {
    std::uint16_t source;
    std::uint16_t dest;
    std::int16_t amount;
    std::uint16_t amount_source;
    std::uint16_t transform;
    bool same_as(const Modulator& o) const {
        return source == o.source && dest == o.dest && amount_source == o.amount_source &&
               transform == o.transform;
    }
};

struct Zone {
    bool has_keys = false;
    bool has_vels = false;
    int key_low = 0;
    int key_high = 127;
    int vel_low = 0;
    int vel_high = 127;
    int target = -1; // the instrument (of a preset zone) or sample (of an instrument zone)
    std::vector<Generator> generators;
    std::vector<Modulator> modulators;
    bool holds(int key, int vel) const {
        return key_low <= key && key <= key_high && vel_low <= vel && vel <= vel_high;
    }
};

// A preset or an instrument: its zones, the global one apart.
struct ZoneSet {
    Zone global;
    std::vector<Zone> zones;
};

struct Sample {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    std::uint32_t rate = 0;
    int root_key = 60;
    int correction = 0;
    std::uint16_t type = 0;
    struct SampleDelete {
        void operator()(fluid_sample_t* s) const { delete_fluid_sample(s); }
    };
    std::unique_ptr<fluid_sample_t, SampleDelete> loaded;
    std::vector<short> frames; // what `loaded` plays, with lead and tail frames around it
    bool failed = false;
};

struct PresetDelete {
    void operator()(fluid_preset_t* p) const { delete_fluid_preset(p); }
};

struct Preset {
    std::string name;
    int bank = 0;
    int program = 0;
    ZoneSet zones;
    std::unique_ptr<fluid_preset_t, PresetDelete> fluid;
};

class Font {
  public:
    ~Font() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Sf2Verdict open(const char* path);
    fluid_preset_t* preset(int bank, int program);
    fluid_preset_t* next_preset() {
        return iteration_ < presets_.size() ? presets_[iteration_++].fluid.get() : nullptr;
    }
    void start_iteration() { iteration_ = 0; }
    const char* name() const { return name_.c_str(); }
    int note_on(const Preset& preset, fluid_synth_t* synth, int channel, int key, int vel);
    void attach(fluid_sfont_t* sfont);

  private:
    Sf2Verdict read_tables(std::string_view pdta);
    fluid_sample_t* sample(size_t index);

    int fd_ = -1;
    std::string name_;
    off_t file_size_ = 0;
    off_t samples_at_ = 0;
    std::uint32_t sample_frames_ = 0;
    std::vector<Preset> presets_;
    std::vector<ZoneSet> instruments_;
    std::vector<Sample> samples_;
    size_t iteration_ = 0;
};

std::string read_at(int fd, off_t at, size_t count) {
    std::string out(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, out.data() + got, count - got, at + static_cast<off_t>(got));
        if (n <= 0) {
            return {};
        }
        got += static_cast<size_t>(n);
    }
    return out;
}

// The sub-chunks of a pdta list by name.
struct Tables {
    std::string_view phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
};

// The zones of record `index` of a header table (preset or instrument) of `size`-byte records
// whose bag index is at `bag_at`: bags, then their generators and modulators.
bool read_zones(std::string_view headers, size_t size, size_t bag_at, size_t index,
                std::string_view bags, std::string_view gens, std::string_view mods, int terminal,
                ZoneSet& out) {
    const size_t first = u16(headers, index * size + bag_at);
    const size_t last = u16(headers, (index + 1) * size + bag_at);
    if (first > last || (last + 1) * 4 > bags.size()) {
        return false;
    }
    for (size_t bag = first; bag < last; bag++) {
        const size_t gen_first = u16(bags, bag * 4), gen_last = u16(bags, bag * 4 + 4);
        const size_t mod_first = u16(bags, bag * 4 + 2), mod_last = u16(bags, bag * 4 + 6);
        if (gen_first > gen_last || gen_last * 4 > gens.size() || mod_first > mod_last ||
            mod_last * 10 > mods.size()) {
            return false;
        }
        Zone zone;
        for (size_t g = gen_first; g < gen_last; g++) {
            const int op = u16(gens, g * 4);
            const auto amount = static_cast<std::int16_t>(u16(gens, g * 4 + 2));
            if (op == kGenKeyRange) {
                zone.has_keys = true;
                zone.key_low = static_cast<unsigned char>(gens[g * 4 + 2]);
                zone.key_high = static_cast<unsigned char>(gens[g * 4 + 3]);
            } else if (op == kGenVelRange) {
                zone.has_vels = true;
                zone.vel_low = static_cast<unsigned char>(gens[g * 4 + 2]);
                zone.vel_high = static_cast<unsigned char>(gens[g * 4 + 3]);
            } else if (op == terminal) {
                zone.target = static_cast<std::uint16_t>(amount);
                break; // the terminal generator ends the zone's list
            } else if (op < kGenCount) {
                zone.generators.push_back({static_cast<std::uint16_t>(op), amount});
            }
        }
        for (size_t m = mod_first; m < mod_last; m++) {
            const size_t at = m * 10;
            zone.modulators.push_back({u16(mods, at), u16(mods, at + 2),
                                       static_cast<std::int16_t>(u16(mods, at + 4)),
                                       u16(mods, at + 6), u16(mods, at + 8)});
        }
        if (zone.target >= 0) {
            out.zones.push_back(std::move(zone));
        } else if (bag == first) {
            out.global = std::move(zone); // a first zone without a target is the global one
        }
    }
    // A zone without a key or velocity range of its own has the global zone's.
    for (Zone& zone : out.zones) {
        if (!zone.has_keys) {
            zone.key_low = out.global.key_low;
            zone.key_high = out.global.key_high;
        }
        if (!zone.has_vels) {
            zone.vel_low = out.global.vel_low;
            zone.vel_high = out.global.vel_high;
        }
    }
    return true;
}

Sf2Verdict Font::read_tables(std::string_view pdta) {
    Tables t;
    for (size_t at = 4; pdta.size() - at >= 8;) {
        const std::string_view id = pdta.substr(at, 4);
        const std::uint32_t size = u32(pdta, at + 4);
        if (size > pdta.size() - at - 8) {
            return Sf2Verdict::damaged;
        }
        const std::string_view body = pdta.substr(at + 8, size);
        for (auto [name, field] : {std::pair{"phdr", &t.phdr},
                                   {"pbag", &t.pbag},
                                   {"pmod", &t.pmod},
                                   {"pgen", &t.pgen},
                                   {"inst", &t.inst},
                                   {"ibag", &t.ibag},
                                   {"imod", &t.imod},
                                   {"igen", &t.igen},
                                   {"shdr", &t.shdr}}) {
            if (id == name) {
                *field = body;
            }
        }
        at += 8 + size + (size & 1);
        if (at > pdta.size()) {
            break; // the last chunk's pad byte
        }
    }
    if (t.phdr.size() < 2 * 38 || t.inst.size() < 2 * 22 || t.shdr.size() < 46) {
        return Sf2Verdict::damaged;
    }
    const size_t samples = t.shdr.size() / 46 - 1; // the last record ends the table
    for (size_t i = 0; i < samples; i++) {
        const size_t at = i * 46;
        Sample s;
        s.start = u32(t.shdr, at + 20);
        s.end = u32(t.shdr, at + 24);
        s.loop_start = u32(t.shdr, at + 28);
        s.loop_end = u32(t.shdr, at + 32);
        s.rate = u32(t.shdr, at + 36);
        const int pitch = static_cast<unsigned char>(t.shdr[at + 40]);
        s.root_key = pitch <= 127 ? pitch : 60;
        s.correction = static_cast<signed char>(t.shdr[at + 41]);
        s.type = u16(t.shdr, at + 44);
        if (s.type & kSampleCompressed) {
            return Sf2Verdict::not_ours; // an SF3: FluidSynth's loader decodes it
        }
        // A sample of the file lies within its samples (a ROM's lie elsewhere); its loop may
        // stray, and then loops the whole sample.
        if (!(s.type & kSampleRom) && (s.start > sample_frames_ || s.end > sample_frames_)) {
            return Sf2Verdict::damaged;
        }
        samples_.push_back(std::move(s));
    }
    const size_t instruments = t.inst.size() / 22 - 1;
    instruments_.resize(instruments);
    for (size_t i = 0; i < instruments; i++) {
        if (!read_zones(t.inst, 22, 20, i, t.ibag, t.igen, t.imod, kGenSampleId, instruments_[i])) {
            return Sf2Verdict::damaged;
        }
    }
    const size_t presets = t.phdr.size() / 38 - 1;
    presets_.resize(presets);
    for (size_t i = 0; i < presets; i++) {
        Preset& p = presets_[i];
        const std::string_view name = t.phdr.substr(i * 38, 20);
        p.name = std::string(name.substr(0, name.find('\0')));
        p.program = u16(t.phdr, i * 38 + 20);
        p.bank = u16(t.phdr, i * 38 + 22);
        if (!read_zones(t.phdr, 38, 24, i, t.pbag, t.pgen, t.pmod, kGenInstrument, p.zones)) {
            return Sf2Verdict::damaged;
        }
        // FluidSynth's own loader starts a note's voices from the last preset zone to the
        // first. The same order gives the same sound: which voice a zone gets changes what that
        // voice carries over from its last note.
        std::reverse(p.zones.zones.begin(), p.zones.zones.end());
    }
    return Sf2Verdict::opened;
}

// Every chunk lies within its list and every list within the file: a size that claims more is a
// damaged font, read no further, so nothing is ever allocated for what the file does not hold.
Sf2Verdict Font::open(const char* path) {
    name_ = path;
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        return Sf2Verdict::not_ours;
    }
    file_size_ = st.st_size;
    const std::string riff = read_at(fd_, 0, 12);
    if (riff.size() != 12 || riff.compare(0, 4, "RIFF") != 0 || riff.compare(8, 4, "sfbk") != 0) {
        return Sf2Verdict::not_ours;
    }
    const off_t end = std::min(8 + static_cast<off_t>(u32(riff, 4)), file_size_);
    bool have_samples = false;
    std::string pdta;
    for (off_t at = 12; at + 12 <= end;) {
        const std::string head = read_at(fd_, at, 12);
        const off_t chunk_end = at + 8 + static_cast<off_t>(head.size() == 12 ? u32(head, 4) : 0);
        if (head.size() != 12 || chunk_end > end ||
            (head.compare(0, 4, "LIST") == 0 && chunk_end < at + 12)) {
            return Sf2Verdict::damaged;
        }
        if (head.compare(0, 4, "LIST") == 0 && head.compare(8, 4, "sdta") == 0) {
            for (off_t sub = at + 12; sub + 8 <= chunk_end;) {
                const std::string sub_head = read_at(fd_, sub, 8);
                const off_t sub_end =
                    sub + 8 + static_cast<off_t>(sub_head.size() == 8 ? u32(sub_head, 4) : 0);
                if (sub_head.size() != 8 || sub_end > chunk_end) {
                    return Sf2Verdict::damaged;
                }
                const off_t sub_size = sub_end - sub - 8;
                if (sub_head.compare(0, 4, "smpl") == 0) {
                    samples_at_ = sub + 8;
                    sample_frames_ = static_cast<std::uint32_t>(sub_size / 2);
                    have_samples = true;
                } else if (sub_head.compare(0, 4, "sm24") == 0 && sub_size > 0) {
                    return Sf2Verdict::not_ours; // 24-bit samples: FluidSynth's loader plays them
                }
                sub = sub_end + (sub_size & 1);
            }
        } else if (head.compare(0, 4, "LIST") == 0 && head.compare(8, 4, "pdta") == 0) {
            pdta = read_at(fd_, at + 8, static_cast<size_t>(chunk_end - at - 8));
            if (pdta.empty()) {
                return Sf2Verdict::damaged;
            }
        }
        at = chunk_end + ((chunk_end - at) & 1);
    }
    if (!have_samples || pdta.empty()) {
        return Sf2Verdict::damaged;
    }
    return read_tables(pdta);
}

fluid_sample_t* Font::sample(size_t index) {
    if (index >= samples_.size()) {
        return nullptr;
    }
    Sample& s = samples_[index];
    if (s.loaded || s.failed) {
        return s.loaded.get();
    }
    s.failed = true;
    if ((s.type & kSampleRom) || s.end <= s.start || s.end > sample_frames_ || s.rate == 0) {
        return nullptr;
    }
    // The frames around the sample come along: FluidSynth's interpolation reads a few past
    // each end, and a soundfont's guard frames are not always the silence the format asks for.
    const size_t count = s.end - s.start;
    const size_t lead = std::min<size_t>(kLeadFrames, s.start);
    const size_t tail = std::min<size_t>(kTailFrames, sample_frames_ - s.end);
    const size_t total = lead + count + tail;
    const std::string bytes =
        read_at(fd_, samples_at_ + 2 * static_cast<off_t>(s.start - lead), 2 * total);
    if (bytes.size() != 2 * total) {
        return nullptr;
    }
    s.frames.assign(kLeadFrames + count + kTailFrames, 0);
    for (size_t i = 0; i < total; i++) {
        s.frames[kLeadFrames - lead + i] = static_cast<short>(u16(bytes, 2 * i));
    }
    s.loaded.reset(new_fluid_sample());
    if (!s.loaded ||
        fluid_sample_set_sound_data(s.loaded.get(), s.frames.data() + kLeadFrames, nullptr,
                                    static_cast<unsigned>(count), s.rate, 0) != FLUID_OK) {
        s.loaded.reset();
        return nullptr;
    }
    // The loop as the file gives it, from the sample's first frame; one outside the sample
    // becomes the whole sample.
    std::uint32_t loop_start = s.loop_start - s.start;
    std::uint32_t loop_end = s.loop_end - s.start;
    if (s.loop_start < s.start || s.loop_end > s.end || s.loop_end <= s.loop_start) {
        loop_start = 0;
        loop_end = static_cast<std::uint32_t>(count - 1);
    }
    fluid_sample_set_loop(s.loaded.get(), loop_start, loop_end);
    fluid_sample_set_pitch(s.loaded.get(), s.root_key, s.correction);
    // The level below which a released voice may end early, found once, as for every sample
    // FluidSynth loads itself.
    fluid_voice_optimize_sample(s.loaded.get());
    s.failed = false;
    return s.loaded.get();
}

// A modulator of the file as FluidSynth's: the source's index and the flags (direction,
// polarity, curve, controller) of the format's source operators map one to one. Null for one
// FluidSynth can't use (a linked modulator, a transform).
fluid_mod_t* make_mod(const Modulator& m) {
    if (m.transform != 0 || (m.dest & 0x8000) != 0 || (m.source >> 10) > 3 ||
        (m.amount_source >> 10) > 3) {
        return nullptr;
    }
    auto flags = [](std::uint16_t src) {
        return ((src >> 8) & 1) | ((src >> 9) & 1) << 1 | (src >> 10) << 2 | ((src >> 7) & 1) << 4;
    };
    fluid_mod_t* mod = new_fluid_mod();
    if (mod == nullptr) {
        return nullptr;
    }
    fluid_mod_set_source1(mod, m.source & 0x7F, flags(m.source));
    fluid_mod_set_source2(mod, m.amount_source & 0x7F, flags(m.amount_source));
    fluid_mod_set_dest(mod, m.dest);
    fluid_mod_set_amount(mod, m.amount);
    return mod;
}

// A zone's modulators, with those of the global zone that no own one replaces.
void add_mods(fluid_voice_t* voice, const Zone& global, const Zone& zone, int mode) {
    auto add = [&](const Modulator& m) {
        if (fluid_mod_t* mod = make_mod(m)) {
            fluid_voice_add_mod(voice, mod, mode);
            delete_fluid_mod(mod);
        }
    };
    for (const Modulator& g : global.modulators) {
        bool replaced = false;
        for (const Modulator& own : zone.modulators) {
            replaced = replaced || own.same_as(g);
        }
        if (!replaced) {
            add(g);
        }
    }
    for (const Modulator& own : zone.modulators) {
        add(own);
    }
}

int Font::note_on(const Preset& preset, fluid_synth_t* synth, int channel, int key, int vel) {
    const Zone& preset_global = preset.zones.global;
    for (const Zone& pz : preset.zones.zones) {
        if (!pz.holds(key, vel) || static_cast<size_t>(pz.target) >= instruments_.size()) {
            continue;
        }
        const ZoneSet& instrument = instruments_[static_cast<size_t>(pz.target)];
        for (const Zone& iz : instrument.zones) {
            if (!iz.holds(key, vel)) {
                continue;
            }
            fluid_sample_t* s = sample(static_cast<size_t>(iz.target));
            if (s == nullptr) {
                continue;
            }
            fluid_voice_t* voice = fluid_synth_alloc_voice(synth, s, channel, key, vel);
            if (voice == nullptr) {
                return FLUID_FAILED;
            }
            for (const Generator& g : instrument.global.generators) {
                fluid_voice_gen_set(voice, g.op, generator_value(g));
            }
            for (const Generator& g : iz.generators) {
                fluid_voice_gen_set(voice, g.op, generator_value(g));
            }
            add_mods(voice, instrument.global, iz, FLUID_VOICE_OVERWRITE);
            // The preset's generators add to the instrument's: its zone's own, else its
            // global zone's.
            int added[kGenCount] = {};
            for (const Generator& g : pz.generators) {
                if (preset_may_add(g.op)) {
                    added[g.op] = 1;
                    fluid_voice_gen_incr(voice, g.op, generator_value(g));
                }
            }
            for (const Generator& g : preset_global.generators) {
                if (preset_may_add(g.op) && !added[g.op]) {
                    fluid_voice_gen_incr(voice, g.op, generator_value(g));
                }
            }
            add_mods(voice, preset_global, pz, FLUID_VOICE_ADD);
            fluid_synth_start_voice(synth, voice);
        }
    }
    return FLUID_OK;
}

Font* font_of(fluid_sfont_t* sfont) {
    return static_cast<Font*>(fluid_sfont_get_data(sfont));
}

const char* preset_name(fluid_preset_t* p) {
    return static_cast<Preset*>(fluid_preset_get_data(p))->name.c_str();
}
int preset_bank(fluid_preset_t* p) {
    return static_cast<Preset*>(fluid_preset_get_data(p))->bank;
}
int preset_program(fluid_preset_t* p) {
    return static_cast<Preset*>(fluid_preset_get_data(p))->program;
}
// FluidSynth is C: a sample that can't be had is a note that can't sound, never an exception.
int preset_note_on(fluid_preset_t* p, fluid_synth_t* synth, int channel, int key, int vel) {
    try {
        return font_of(fluid_preset_get_sfont(p))
            ->note_on(*static_cast<Preset*>(fluid_preset_get_data(p)), synth, channel, key, vel);
    } catch (const std::bad_alloc&) {
        return FLUID_FAILED;
    }
}
void preset_free(fluid_preset_t*) {
    // The font deletes its presets with itself.
}

void Font::attach(fluid_sfont_t* sfont) {
    for (Preset& p : presets_) {
        p.fluid.reset(new_fluid_preset(sfont, preset_name, preset_bank, preset_program,
                                       preset_note_on, preset_free));
        if (p.fluid) {
            fluid_preset_set_data(p.fluid.get(), &p);
        }
    }
}

fluid_preset_t* Font::preset(int bank, int program) {
    for (Preset& p : presets_) {
        if (p.bank == bank && p.program == program) {
            return p.fluid.get();
        }
    }
    return nullptr;
}

const char* sfont_name(fluid_sfont_t* sfont) {
    return font_of(sfont)->name();
}
fluid_preset_t* sfont_preset(fluid_sfont_t* sfont, int bank, int program) {
    return font_of(sfont)->preset(bank, program);
}
void sfont_iteration_start(fluid_sfont_t* sfont) {
    font_of(sfont)->start_iteration();
}
fluid_preset_t* sfont_iteration_next(fluid_sfont_t* sfont) {
    return font_of(sfont)->next_preset();
}
int sfont_free(fluid_sfont_t* sfont) {
    delete font_of(sfont);
    delete_fluid_sfont(sfont);
    return 0;
}

} // namespace

void Sf2Close::operator()(fluid_sfont_t* sfont) const {
    sfont_free(sfont);
}

Sf2Font open_sample_on_demand(const char* path, Sf2Verdict* verdict) {
    try {
        auto font = std::make_unique<Font>();
        *verdict = font->open(path);
        if (*verdict != Sf2Verdict::opened) {
            return nullptr;
        }
        Sf2Font sfont(new_fluid_sfont(sfont_name, sfont_preset, sfont_iteration_start,
                                      sfont_iteration_next, sfont_free));
        if (!sfont) {
            *verdict = Sf2Verdict::damaged;
            return nullptr;
        }
        font->attach(sfont.get());
        fluid_sfont_set_data(sfont.get(), font.release());
        return sfont;
    } catch (const std::bad_alloc&) {
        // Tables larger than the memory there is: as good as damaged, for every loader.
        *verdict = Sf2Verdict::damaged;
        return nullptr;
    }
}

} // namespace midi
