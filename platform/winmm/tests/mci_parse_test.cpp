// mci_parse_test.cpp: the command-string grammar: what each command reads as, the platform's
// error for each kind of bad command and name comparison.
#include "winmm/mci_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace winmm {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// Verb grows. Until the new verb is added, "?" makes its description fail to match.
const char* verb_name(Verb v) {
    switch (v) {
        case Verb::open:
            return "open";
        case Verb::close:
            return "close";
        case Verb::play:
            return "play";
        case Verb::pause:
            return "pause";
        case Verb::resume:
            return "resume";
        case Verb::stop:
            return "stop";
        case Verb::seek:
            return "seek";
        case Verb::set:
            return "set";
        case Verb::status:
            return "status";
    }
    return "?";
}

// The time format is written with a hyphen to keep each item a single word in the description.
const char* item_name(StatusItem item) {
    switch (item) {
        case StatusItem::mode:
            return "mode";
        case StatusItem::position:
            return "position";
        case StatusItem::length:
            return "length";
        case StatusItem::ready:
            return "ready";
        case StatusItem::time_format:
            return "time-format";
    }
    return "?";
}

// One line for everything a command says, so a table can state it whole.
std::string describe(const Command& c) {
    // The brackets make an empty or blank-holding name visible: an open of "" reads as "open []".
    std::string s = std::string(verb_name(c.verb)) + " [" + c.device + "]";
    // Decided by has_alias and not by the text, so an alias flagged as given but left empty would
    // show as "alias=[]".
    if (c.has_alias) {
        s += " alias=[" + c.alias + "]";
    }
    // seek_ms is printed only when the target is neither start nor end. The whole part is tied to
    // the verb, so the seek fields of other commands stay out of their descriptions.
    if (c.verb == Verb::seek) {
        s += c.seek_to == SeekTarget::start ? " to=start"
             : c.seek_to == SeekTarget::end ? " to=end"
                                            : " to=" + std::to_string(c.seek_ms);
    }
    // Not tied to the verb, unlike the seek and status parts, so the flag would show up if another
    // command set it by mistake.
    if (c.set_time_format) {
        s += " time-format";
    }
    if (c.verb == Verb::status) {
        s += std::string(" ") + item_name(c.item);
    }
    // notify is written before wait whatever order the command had: "play BGM wait notify" reads
    // as "play [BGM] notify wait".
    if (c.notify) {
        s += " notify";
    }
    if (c.wait) {
        s += " wait";
    }
    return s;
}

// Runs the two stages back to back; an error in the first returns before cmd is touched. No device
// is looked up in between, so "stop BGM now" gets as far as its keyword error although no BGM is
// open.
MCIERROR parse(const std::string& text, Command& cmd) {
    CommandHead head;
    if (MCIERROR err = split_command(text, head)) {
        return err;
    }
    return parse_arguments(head, cmd);
}

// name becomes part of the test's name. reads_as is null where an error is expected.
struct ParseCase {
    const char* name;
    std::string text;
    MCIERROR error;
    const char* reads_as; // when error is 0
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsAsExpected) {
    const ParseCase& c = GetParam();
    Command cmd;
    MCIERROR err = parse(c.text, cmd);
    // Stops the test on a wrong code, so that a command which failed to parse is not described
    // from a partly filled cmd.
    ASSERT_EQ(err, c.error) << c.text;
    // An error case has a null reads_as, which must not be compared with a string.
    if (c.error == 0) {
        EXPECT_EQ(describe(cmd), c.reads_as);
    }
}

// Some neighbouring cases mark a boundary. An empty quoted element is accepted, an empty quoted
// alias is not. A repeated flag is MCIERR_DUPLICATE_FLAGS, while two different status items are
// MCIERR_FLAGS_NOT_COMPATIBLE. Inside quotes a doubled quote stands for one, so "say ""hi"".mid"
// names say "hi".mid. 4294967296 is 2 to the 32nd, one more than 32 bits hold, hence
// MCIERR_BAD_INTEGER.
const ParseCase kParseCases[] = {
    // What the program sends.
    {"open_quoted_path", R"(open "C:\Music\a b.mid" alias BGM)", 0,
     R"(open [C:\Music\a b.mid] alias=[BGM])"},
    {"set_time_format", "set BGM time format ms", 0, "set [BGM] time-format"},
    {"play_notify", "play BGM notify", 0, "play [BGM] notify"},
    {"status_mode", "status BGM mode", 0, "status [BGM] mode"},
    {"status_position", "status BGM position", 0, "status [BGM] position"},
    {"status_length", "status BGM length", 0, "status [BGM] length"},
    {"stop", "stop BGM", 0, "stop [BGM]"},
    {"seek_to_start", "seek BGM to start", 0, "seek [BGM] to=start"},
    {"close", "close BGM", 0, "close [BGM]"},
    // Spelling the platform accepts as well.
    {"case_of_keywords", "OPEN a.mid ALIAS bgm", 0, "open [a.mid] alias=[bgm]"},
    {"empty_element", R"(open "" alias BGM)", 0, "open [] alias=[BGM]"},
    {"doubled_quote", R"(open "say ""hi"".mid" alias x)", 0, R"(open [say "hi".mid] alias=[x])"},
    {"extra_blanks", "   play    BGM   notify   ", 0, "play [BGM] notify"},
    {"tabs", "play\tBGM\tnotify", 0, "play [BGM] notify"},
    {"notify_and_wait", "play BGM wait notify", 0, "play [BGM] notify wait"},
    {"open_with_type", "open a.mid type sequencer alias BGM shareable", 0,
     "open [a.mid] alias=[BGM]"},
    {"no_alias", "open a.wav", 0, "open [a.wav]"},
    {"milliseconds", "set BGM time format milliseconds", 0, "set [BGM] time-format"},
    {"status_ready", "status BGM ready", 0, "status [BGM] ready"},
    {"status_time_format", "status BGM time format", 0, "status [BGM] time-format"},
    {"seek_to_end", "seek BGM to end", 0, "seek [BGM] to=end"},
    {"seek_to_ms", "seek BGM to 1500", 0, "seek [BGM] to=1500"},
    {"pause", "pause BGM", 0, "pause [BGM]"},
    {"resume", "resume BGM notify", 0, "resume [BGM] notify"},
    // 0x83 0x5C is a katakana whose second byte is the backslash; it stays as it is.
    {"double_byte_element", "open \"C:\\\x83\x5C\\a.mid\" alias BGM", 0,
     "open [C:\\\x83\x5C\\a.mid] alias=[BGM]"},
    // The platform's errors.
    {"empty_command", "", MCIERR_MISSING_COMMAND_STRING, nullptr},
    {"blank_command", " \t ", MCIERR_MISSING_COMMAND_STRING, nullptr},
    {"unknown_verb", "frobnicate BGM", MCIERR_UNRECOGNIZED_COMMAND, nullptr},
    {"no_device", "play", MCIERR_MISSING_DEVICE_NAME, nullptr},
    {"no_closing_quote", R"(open "a.mid alias BGM)", MCIERR_NO_CLOSING_QUOTE, nullptr},
    {"alias_without_name", "open a.mid alias", MCIERR_MISSING_STRING_ARGUMENT, nullptr},
    {"alias_empty", R"(open a.mid alias "")", MCIERR_MISSING_STRING_ARGUMENT, nullptr},
    {"alias_twice", "open a.mid alias x alias y", MCIERR_DUPLICATE_FLAGS, nullptr},
    {"notify_twice", "play BGM notify notify", MCIERR_DUPLICATE_FLAGS, nullptr},
    {"unknown_keyword", "stop BGM now", MCIERR_UNRECOGNIZED_KEYWORD, nullptr},
    {"play_from", "play BGM from 10", MCIERR_UNRECOGNIZED_KEYWORD, nullptr},
    {"unknown_type", "open a.mid type cdaudio", MCIERR_INVALID_DEVICE_NAME, nullptr},
    {"other_time_format", "set BGM time format frames", MCIERR_BAD_TIME_FORMAT, nullptr},
    {"unknown_time_format", "set BGM time format soon", MCIERR_BAD_CONSTANT, nullptr},
    {"time_format_missing", "set BGM time format", MCIERR_MISSING_PARAMETER, nullptr},
    {"set_nothing", "set BGM", MCIERR_MISSING_PARAMETER, nullptr},
    {"time_alone", "set BGM time", MCIERR_UNRECOGNIZED_KEYWORD, nullptr},
    {"status_nothing", "status BGM", MCIERR_MISSING_PARAMETER, nullptr},
    {"status_two_items", "status BGM mode position", MCIERR_FLAGS_NOT_COMPATIBLE, nullptr},
    {"status_unknown", "status BGM volume", MCIERR_UNRECOGNIZED_KEYWORD, nullptr},
    {"seek_nowhere", "seek BGM", MCIERR_MISSING_PARAMETER, nullptr},
    {"seek_to_nothing", "seek BGM to", MCIERR_MISSING_PARAMETER, nullptr},
    {"seek_to_word", "seek BGM to soon", MCIERR_BAD_INTEGER, nullptr},
    {"seek_negative", "seek BGM to -5", MCIERR_BAD_INTEGER, nullptr},
    {"seek_past_32_bits", "seek BGM to 4294967296", MCIERR_BAD_INTEGER, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Commands, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// a and b are raw bytes in the program's double-byte code page, not UTF-8.
struct NameCase {
    const char* name;
    std::string a;
    std::string b;
    bool same;
};

class NameTest : public ::testing::TestWithParam<NameCase> {};

// Compared both ways round, because the answer must not depend on the order. With BGM and BGMX, a
// comparison that stopped at the end of its first argument would find them equal in one direction
// only.
TEST_P(NameTest, ComparesAsThePlatform) {
    const NameCase& c = GetParam();
    EXPECT_EQ(same_device_name(c.a, c.b), c.same);
    EXPECT_EQ(same_device_name(c.b, c.a), c.same);
}

// 0x41 and 0x61 would be A and a if they stood alone, so folding byte by byte would wrongly match
// the two katakana. In the last case the letters on both sides of the pair must still fold. A hex
// escape takes in every hex digit that follows: z may come straight after \x41, but a letter from
// a to f would become part of the escape.
const NameCase kNameCases[] = {
    {"case_differs", "BGM", "bgm", true},
    {"longer", "BGM", "BGMX", false},
    {"different", "BGM", "BGN", false},
    // 0x83 0x41 and 0x83 0x61 are two katakana; their second bytes are not letters.
    {"second_byte_not_folded", "\x83\x41", "\x83\x61", false},
    {"letters_around_double_byte", "A\x83\x41z", "a\x83\x41Z", true},
};

INSTANTIATE_TEST_SUITE_P(Names, NameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace winmm
