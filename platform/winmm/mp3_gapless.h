// mp3_gapless.h: what an MP3's encoder recorded of its own delay and padding, in the Info (or
// Xing) tag of the file's first frame, with LAME's extension to it (LAME, and ffmpeg, write
// one). Without them an MP3 plays the encoder's silence at its start and its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace winmm {

struct Mp3Gapless {
    std::uint32_t rate = 0; // samples a second
    std::uint32_t samples_per_frame = 0;
    std::uint32_t frames = 0;  // the frames of sound, the tag's own not counted
    std::uint32_t delay = 0;   // samples the encoder put before the sound
    std::uint32_t padding = 0; // and after it

    // The sound's own samples: what plays, the encoder's silence left out.
    std::uint64_t samples() const;
};

// Where the first frame begins, after the ID3v2 tag the file may begin with, from the file's
// first 10 bytes; nothing for a tag that is damaged.
std::optional<std::size_t> mp3_first_frame(std::string_view head);

// Reads the first frame (the bytes from where it begins); nothing when it holds no such tag, or
// one that gives no frame count or no delay.
std::optional<Mp3Gapless> read_mp3_gapless(std::string_view frame);

} // namespace winmm
