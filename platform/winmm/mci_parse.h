// mci_parse.h: the grammar of the MCI command strings the layer understands: a verb, a device
// (its name, its alias or, for open, the element), then keywords and their values.
#pragma once

#include <mmsystem.h>

#include <string>
#include <string_view>
#include <vector>

namespace winmm {

enum class Verb { open, close, play, pause, resume, stop, seek, set, status };

// A command split into words, quotes taken off. Words are code page 932, as the program wrote
// them.
struct CommandHead {
    Verb verb = Verb::open;
    std::string device;
    std::vector<std::string> args;
};

// Splits a command: 0, or MCIERR_MISSING_COMMAND_STRING (nothing but blanks),
// MCIERR_NO_CLOSING_QUOTE, MCIERR_UNRECOGNIZED_COMMAND (a verb the layer does not know),
// MCIERR_MISSING_DEVICE_NAME. A quoted word may be empty ("") and may hold a quote written twice.
MCIERROR split_command(std::string_view text, CommandHead& head);

enum class StatusItem { mode, position, length, ready, time_format };
enum class SeekTarget { start, end, position };

struct Command {
    Verb verb = Verb::open;
    std::string device;
    bool notify = false;
    bool wait = false;
    // open
    bool has_alias = false;
    std::string alias;
    // seek
    SeekTarget seek_to = SeekTarget::start;
    DWORD seek_ms = 0;
    // set: the time format is all there is to set, and milliseconds all it can be
    bool set_time_format = false;
    // status
    StatusItem item = StatusItem::mode;
};

// Reads the words after the device for its verb: 0, or the platform's code for a word it does
// not know (MCIERR_UNRECOGNIZED_KEYWORD), a keyword given twice (MCIERR_DUPLICATE_FLAGS), a
// missing value (MCIERR_MISSING_STRING_ARGUMENT, MCIERR_MISSING_PARAMETER), a bad number
// (MCIERR_BAD_INTEGER), a time format other than milliseconds (MCIERR_BAD_TIME_FORMAT) or an
// unknown one (MCIERR_BAD_CONSTANT), two status items at once (MCIERR_FLAGS_NOT_COMPATIBLE).
// Note: of the platform's keywords only these are known: open's alias, type, shareable; seek's
// to start, to end, to <ms>; set's time format ms/milliseconds; status's mode, position, length,
// ready, time format; notify and wait everywhere. play's from and to are not.
MCIERROR parse_arguments(const CommandHead& head, Command& command);

// Device names and aliases compare as on the platform, regardless of the case of single-byte
// letters; the second byte of a double-byte character is never folded.
bool same_device_name(std::string_view a, std::string_view b);

} // namespace winmm
