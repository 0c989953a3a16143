// mci_parse.cpp: splitting MCI command strings into words and reading their keywords.
#include "mci_parse.h"

#include "core/core_private.h"

#include <array>
#include <utility>

namespace winmm {
namespace {

// Blanks and the quote are plain single bytes that no double-byte character of code page 932
// holds as its second byte (those start at 0x40), so the text can be scanned byte by byte.
bool is_blank(char c) {
    // A line break is no blank here: it becomes part of the word it touches, so "play a" followed
    // by a newline names a device whose last byte is that newline.
    return c == ' ' || c == '\t';
}

// Bytes outside A to Z come back unchanged, whatever the locale, which also leaves bytes of 0x80
// and above alone.
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Keywords are ASCII, so plain folding is right for them.
bool keyword_is(std::string_view word, std::string_view keyword) {
    if (word.size() != keyword.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); i++) {
        // The keyword is compared as it stands, so the tables and literals passed in must be lower
        // case; one with a capital would match nothing.
        if (fold(word[i]) != keyword[i]) {
            return false;
        }
    }
    return true;
}

// Appends to words as it goes, so after an error the words before the unclosed quote are still in
// the vector.
MCIERROR split_words(std::string_view text, std::vector<std::string>& words) {
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && is_blank(text[i])) {
            i++;
        }
        if (i == n) {
            return 0;
        }
        std::string word;
        // A quote opens a quoted word only as its first character. In a"b c" the quotes are plain
        // text, and the words are a"b and c".
        if (text[i] == '"') {
            i++;
            bool closed = false;
            while (i < n) {
                if (text[i] != '"') {
                    word += text[i++];
                } else if (i + 1 < n && text[i + 1] == '"') {
                    word += '"'; // a quote written twice stands for one
                    i += 2;
                } else {
                    // The closing quote ends the word even with no blank after it, so "a"b gives
                    // two words, a and b.
                    i++;
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                return MCIERR_NO_CLOSING_QUOTE;
            }
        } else {
            while (i < n && !is_blank(text[i])) {
                word += text[i++];
            }
        }
        // Reached for a quoted word of no length too, so "" counts as a word and keeps its place
        // among the arguments.
        words.push_back(std::move(word));
    }
}

constexpr std::array<std::pair<std::string_view, Verb>, 9> kVerbs{{
    {"open", Verb::open},
    {"close", Verb::close},
    {"play", Verb::play},
    {"pause", Verb::pause},
    {"resume", Verb::resume},
    {"stop", Verb::stop},
    {"seek", Verb::seek},
    {"set", Verb::set},
    {"status", Verb::status},
}};

// Time formats of other devices: known words, but not this device's.
constexpr std::array<std::string_view, 8> kOtherTimeFormats{"bytes",   "frames", "hms",  "msf",
                                                            "samples", "smpte",  "song", "tmsf"};

// The device types the program may name; all of them are the one media device here.
constexpr std::array<std::string_view, 3> kDeviceTypes{"sequencer", "waveaudio", "mpegvideo"};

// Leaves value untouched unless the whole word is a number that fits; a sign, a blank or a decimal
// point refuses it.
bool parse_ms(std::string_view word, DWORD& value) {
    if (word.empty()) {
        return false;
    }
    unsigned long long v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // the 64-bit sum cannot wrap, however long the word. 4294967295 passes and 4294967296 is
        // refused.
        if (v > 0xFFFFFFFFull) {
            return false;
        }
    }
    value = static_cast<DWORD>(v);
    return true;
}

// Walks the words after the device; each reader takes its keyword and its values.
class ArgumentReader {
  public:
    // Keeps references to both arguments, so they must outlive the reader; parse_arguments uses it
    // within one expression.
    ArgumentReader(const std::vector<std::string>& words, Command& command)
        : words_(words), cmd_(command) {}

    // Ends because each reader either moves at_ forward or returns an error. On an error the
    // command stays partly filled and is not to be run.
    MCIERROR run() {
        while (at_ < words_.size()) {
            MCIERROR err = one();
            if (err != 0) {
                return err;
            }
        }
        return finish();
    }

  private:
    // False past the last word, so callers may ask without checking the end first. Quotes are gone
    // by now, so a quoted "notify" matches as well.
    bool next_is(std::string_view keyword) const {
        return at_ < words_.size() && keyword_is(words_[at_], keyword);
    }

    static MCIERROR set_once(bool& flag) {
        if (flag) {
            return MCIERR_DUPLICATE_FLAGS;
        }
        flag = true;
        return 0;
    }

    MCIERROR one() {
        // These two are tried before the verb's own keywords, which lets them stand anywhere
        // between those. A value is taken by its keyword's reader, so "alias notify" still names
        // the device notify.
        if (next_is("notify")) {
            at_++;
            return set_once(cmd_.notify);
        }
        if (next_is("wait")) {
            at_++;
            return set_once(cmd_.wait);
        }
        switch (cmd_.verb) {
            case Verb::open:
                return open_keyword();
            case Verb::seek:
                return seek_keyword();
            case Verb::set:
                return set_keyword();
            case Verb::status:
                return status_keyword();
            // Close, play, pause, resume and stop come here: they take no word besides notify and
            // wait.
            default:
                return MCIERR_UNRECOGNIZED_KEYWORD;
        }
    }

    MCIERROR open_keyword() {
        if (next_is("alias")) {
            at_++;
            // The missing text is reported before the repeated keyword: "alias a alias" gives
            // MCIERR_MISSING_STRING_ARGUMENT, not MCIERR_DUPLICATE_FLAGS.
            if (at_ == words_.size() || words_[at_].empty()) {
                return MCIERR_MISSING_STRING_ARGUMENT;
            }
            if (MCIERROR err = set_once(cmd_.has_alias)) {
                return err;
            }
            cmd_.alias = words_[at_++];
            return 0;
        }
        if (next_is("type")) {
            at_++;
            if (at_ == words_.size() || words_[at_].empty()) {
                return MCIERR_MISSING_STRING_ARGUMENT;
            }
            if (MCIERROR err = set_once(type_)) {
                return err;
            }
            // The type is checked but not passed on in the command, so it has no effect on how the
            // file is opened.
            for (std::string_view type : kDeviceTypes) {
                if (keyword_is(words_[at_], type)) {
                    at_++;
                    return 0;
                }
            }
            return MCIERR_INVALID_DEVICE_NAME;
        }
        if (next_is("shareable")) {
            at_++;
            // Accepted and otherwise ignored; the flag serves to refuse a second one.
            return set_once(shareable_);
        }
        return MCIERR_UNRECOGNIZED_KEYWORD;
    }

    MCIERROR seek_keyword() {
        if (!next_is("to")) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        at_++;
        if (MCIERROR err = set_once(to_)) {
            return err;
        }
        if (at_ == words_.size()) {
            return MCIERR_MISSING_PARAMETER;
        }
        // The words are tried before the number, so what is neither start, end nor digits ends as
        // MCIERR_BAD_INTEGER, as in "seek a to notify".
        if (next_is("start")) {
            cmd_.seek_to = SeekTarget::start;
        } else if (next_is("end")) {
            cmd_.seek_to = SeekTarget::end;
        } else if (parse_ms(words_[at_], cmd_.seek_ms)) {
            cmd_.seek_to = SeekTarget::position;
        } else {
            return MCIERR_BAD_INTEGER;
        }
        at_++;
        return 0;
    }

    // "time format" is two words; a lone "time" is no keyword.
    bool take_time_format() {
        // Both words are checked before at_ moves, so a failed match consumes nothing and the
        // caller can still try other keywords.
        if (next_is("time") && at_ + 1 < words_.size() && keyword_is(words_[at_ + 1], "format")) {
            at_ += 2;
            return true;
        }
        return false;
    }

    MCIERROR set_keyword() {
        if (!take_time_format()) {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        if (MCIERROR err = set_once(cmd_.set_time_format)) {
            return err;
        }
        if (at_ == words_.size()) {
            return MCIERR_MISSING_PARAMETER;
        }
        if (next_is("ms") || next_is("milliseconds")) {
            at_++;
            return 0;
        }
        // Tells a real format this device lacks from a word that is no format: "hms" gives
        // MCIERR_BAD_TIME_FORMAT, "weeks" gives MCIERR_BAD_CONSTANT.
        for (std::string_view other : kOtherTimeFormats) {
            if (next_is(other)) {
                return MCIERR_BAD_TIME_FORMAT;
            }
        }
        return MCIERR_BAD_CONSTANT;
    }

    MCIERROR status_keyword() {
        StatusItem item;
        if (take_time_format()) {
            item = StatusItem::time_format;
        } else if (next_is("mode")) {
            item = StatusItem::mode;
            at_++;
        } else if (next_is("position")) {
            item = StatusItem::position;
            at_++;
        } else if (next_is("length")) {
            item = StatusItem::length;
            at_++;
        } else if (next_is("ready")) {
            item = StatusItem::ready;
            at_++;
        } else {
            return MCIERR_UNRECOGNIZED_KEYWORD;
        }
        // One flag covers all the items, so "mode mode" is refused with the same code as "mode
        // length".
        if (item_) {
            return MCIERR_FLAGS_NOT_COMPATIBLE;
        }
        item_ = true;
        cmd_.item = item;
        return 0;
    }

    // Checks what must be there once the words run out. The defaults in Command cannot show it:
    // seek_to is start and item is mode even when neither was given, hence to_ and item_.
    MCIERROR finish() const {
        switch (cmd_.verb) {
            case Verb::seek:
                return to_ ? 0 : MCIERR_MISSING_PARAMETER;
            case Verb::set:
                return cmd_.set_time_format ? 0 : MCIERR_MISSING_PARAMETER;
            case Verb::status:
                return item_ ? 0 : MCIERR_MISSING_PARAMETER;
            default:
                return 0;
        }
    }

    const std::vector<std::string>& words_;
    Command& cmd_;
    // The index of the next unread word.
    size_t at_ = 0;
    bool type_ = false;
    bool shareable_ = false;
    bool to_ = false;
    bool item_ = false;
};

} // namespace

// The order of the checks decides which error wins: an unclosed quote anywhere comes before an
// unknown verb, and an unknown verb before a missing device.
MCIERROR split_command(std::string_view text, CommandHead& head) {
    std::vector<std::string> words;
    if (MCIERROR err = split_words(text, words)) {
        return err;
    }
    if (words.empty()) {
        return MCIERR_MISSING_COMMAND_STRING;
    }
    bool known = false;
    for (const auto& [name, verb] : kVerbs) {
        if (keyword_is(words[0], name)) {
            head.verb = verb;
            known = true;
        }
    }
    if (!known) {
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    if (words.size() < 2) {
        return MCIERR_MISSING_DEVICE_NAME;
    }
    // An empty quoted name passes, since the words are counted and not their length.
    head.device = std::move(words[1]);
    // With exactly two words the range is empty and so is args; the size check above keeps begin()
    // + 2 within the vector.
    head.args.assign(std::make_move_iterator(words.begin() + 2),
                     std::make_move_iterator(words.end()));
    return 0;
}

MCIERROR parse_arguments(const CommandHead& head, Command& command) {
    // Starts from the defaults, so nothing from an earlier use of the same Command survives.
    command = Command{};
    command.verb = head.verb;
    command.device = head.device;
    return ArgumentReader(head.args, command).run();
}

bool same_device_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        // A double-byte character must match in both bytes exactly. Its second byte may look like
        // a letter: 0x83 0x41 and 0x83 0x61 are different characters, though folding would make
        // them equal. A lead byte at the very end has no partner and is compared alone.
        if (core::is_lead_byte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
                return false;
            }
            // Skips the second byte, which would otherwise be read as a character of its own.
            i++;
        } else if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace winmm
