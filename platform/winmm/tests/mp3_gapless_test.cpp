// mp3_gapless_test.cpp: the MP3 Info tag reader on frames the test builds: where the tag sits for
// each MPEG version and channel mode, the fields the flags leave out, and what it refuses.
#include "winmm/mp3_gapless.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the first frame of an MP3 file byte by byte and compares what read_mp3_gapless() finds in
// it with the numbers put in. A Frame holds the choices, its defaults being a readable MPEG 1
// stereo frame; Build() lays them out, and each ReadCase changes a field or two and says whether
// the reader should accept the result. Two plain tests cover the sample arithmetic and the offset
// past an ID3 tag.
struct Frame {
    unsigned char version_bits = 3; // MPEG 1
    bool mono = false;
    const char* tag = "Info";
    unsigned flags = 0xF; // frames, bytes, TOC, quality
    const char* encoder = "LAME3.100";
    unsigned frames = 40;
    unsigned delay = 576;
    unsigned padding = 1404;
};

std::string be32(unsigned v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string Build(const Frame& f) {
    std::string b;
    b += '\xFF';
    b += static_cast<char>(0xE0 | f.version_bits << 3 | 1 << 1); // layer III
    b += '\x90';                                                 // a bitrate, rate index 0
    b += static_cast<char>(f.mono ? 0xC0 : 0x00);
    const bool mpeg1 = f.version_bits == 3;
    // The tag follows the side information, whose length depends on version and channels: 32 bytes
    // for MPEG 1 stereo puts it at offset 36, after the 4-byte header.
    b += std::string(mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17), '\0');
    b += f.tag;
    b += be32(f.flags);
    if (f.flags & 1) {
        b += be32(f.frames);
    }
    // Filler for the optional fields: flags 0xF give 4 + 100 + 4 = 108 bytes, flags 0x1 none, so
    // the encoder's name moves with the flags.
    b += std::string((f.flags & 2 ? 4 : 0) + (f.flags & 4 ? 100 : 0) + (f.flags & 8 ? 4 : 0), 'x');
    std::string ext = std::string(f.encoder).substr(0, 9);
    ext.resize(21, '\0');
    ext += static_cast<char>(f.delay >> 4);
    // Two 12-bit numbers share three bytes: delay 576 (0x240) and padding 1404 (0x57C) become 24
    // 05 7C. The middle byte holds the low four bits of one and the high four of the other.
    ext += static_cast<char>((f.delay & 0xF) << 4 | f.padding >> 8);
    ext += static_cast<char>(f.padding & 0xFF);
    b += ext;
    b.resize(b.size() + 100, '\0');
    return b;
}

struct ReadCase {
    const char* name;
    Frame frame;
    bool read;
    unsigned rate = 44100;
    unsigned samples_per_frame = 1152;
};

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, ReadsTheEncodersDelayAndPadding) {
    const ReadCase& c = GetParam();
    const auto g = winmm::read_mp3_gapless(Build(c.frame));
    ASSERT_EQ(g.has_value(), c.read);
    if (!g) {
        return;
    }
    EXPECT_EQ(g->rate, c.rate);
    EXPECT_EQ(g->samples_per_frame, c.samples_per_frame);
    EXPECT_EQ(g->frames, c.frame.frames);
    EXPECT_EQ(g->delay, c.frame.delay);
    EXPECT_EQ(g->padding, c.frame.padding);
}

// Rate index 0 means 44100, 22050 or 11025 Hz by version, and the two later versions have 576
// samples a frame.
const ReadCase kReads[] = {
    {"mpeg1_stereo", {}, true},
    {"mpeg1_mono", {.mono = true}, true},
    {"mpeg2_stereo", {.version_bits = 2}, true, 22050, 576},
    {"mpeg25_mono", {.version_bits = 0, .mono = true}, true, 11025, 576},
    {"xing_tag_without_toc", {.tag = "Xing", .flags = 0x1}, true},
    {"ffmpeg_names_itself", {.encoder = "Lavc60.31"}, true},
    {"largest_fields", {.delay = 4095, .padding = 4095}, true},
    {"no_frame_count", {.flags = 0xE}, false},
    {"no_lame_extension", {.encoder = "\0\0\0\0"}, false},
    {"another_tag", {.tag = "VBRI"}, false},
    {"reserved_version", {.version_bits = 1}, false},
};

INSTANTIATE_TEST_SUITE_P(Frames, ReadTest, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3GaplessTest, SoundsOwnSamplesLeaveTheSilenceOut) {
    winmm::Mp3Gapless g{44100, 1152, 40, 576, 1404};
    // 40 * 1152 = 46080 samples, less 576 + 1404 of silence, leaves 44100.
    EXPECT_EQ(g.samples(), 44100u);
    g.frames = 1; // less than the silence
    EXPECT_EQ(g.samples(), 0u);
}

TEST(Mp3GaplessTest, TheFirstFrameIsBehindAnId3Tag) {
    EXPECT_EQ(winmm::mp3_first_frame(std::string("\xFF\xFB\x90\x00", 4)), 0u);
    // Size 0x01 0x7F in 7-bit bytes: 255, after the 10-byte header; a footer adds 10.
    EXPECT_EQ(winmm::mp3_first_frame(std::string("ID3\x04\x00\x00\x00\x00\x01\x7F", 10)), 265u);
    EXPECT_EQ(winmm::mp3_first_frame(std::string("ID3\x04\x00\x10\x00\x00\x01\x7F", 10)), 275u);
    // A size byte with its top bit set is not a 7-bit byte, so the tag is refused.
    EXPECT_FALSE(winmm::mp3_first_frame(std::string("ID3\x04\x00\x00\x80\x00\x00\x00", 10)));
}

} // namespace
