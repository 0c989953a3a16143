// smf.h: a structural check of Standard MIDI Files, so that a damaged one is refused at open
// rather than played in part or not at all.
#pragma once

#include <string_view>

namespace winmm {

enum class SmfShape {
    not_midi, // does not start with a MIDI header chunk
    whole,    // the header and every track it declares, none running past the end
    damaged,  // a MIDI header, but chunks missing or cut short
};

SmfShape smf_shape(std::string_view bytes);

} // namespace winmm
