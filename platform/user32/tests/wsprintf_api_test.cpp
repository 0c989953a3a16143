// wsprintf_api_test.cpp: wsprintfA, the formatter the program builds its commands and menu text
// with. Literals are code page 932.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Checks the text wsprintfA writes, the count it returns and where it stops writing. Two tables
// drive parameterized tests: one pairs a formatting call with its exact output, the other pairs
// argument lengths with the length expected under the limit of 1024 bytes. Buffers are filled with
// 'Z' beforehand, so a byte written past the terminating NUL shows up as a changed 'Z'.
struct Format {
    const char* name;
    // wsprintfA is variadic, so each case wraps its own call with its own argument types; the
    // tests only supply the buffer.
    std::function<int(char*)> print;
    std::string expected;
};

// In code page 932 the second byte of both ソ and 表 is 0x5C, the backslash. The cases with these
// characters check that such a byte passes through unchanged in arguments and in format text.
const Format kFormats[] = {
    {"int_min", [](char* b) { return wsprintfA(b, "%d", INT_MIN); }, "-2147483648"},
    {"int_max", [](char* b) { return wsprintfA(b, "%d", INT_MAX); }, "2147483647"},
    {"zero", [](char* b) { return wsprintfA(b, "%d", 0); }, "0"},
    {"unsigned", [](char* b) { return wsprintfA(b, "%u", -1); }, "4294967295"},
    {"hex", [](char* b) { return wsprintfA(b, "%x %X", 0xDEADBEEF, 0xBEEF); }, "deadbeef BEEF"},
    {"char", [](char* b) { return wsprintfA(b, "[%c]", 'A'); }, "[A]"},
    {"percent", [](char* b) { return wsprintfA(b, "%d%%", 25); }, "25%"},
    {"width", [](char* b) { return wsprintfA(b, "[%5d][%-5d][%05d]", 42, 42, -42); },
     "[   42][42   ][-0042]"},
    {"long_prefix", [](char* b) { return wsprintfA(b, "%ld %lu", -7L, 7UL); }, "-7 7"},
    {"null_string", [](char* b) { return wsprintfA(b, "<%s>", static_cast<const char*>(nullptr)); },
     "<(null)>"},
    // The argument is printed as it is: its bytes are never read as a format.
    {"argument_with_percent", [](char* b) { return wsprintfA(b, "%s!", "100%d%s"); }, "100%d%s!"},
    {"argument_second_byte_5c", [](char* b) { return wsprintfA(b, "%s", "ソ表\\"); }, "ソ表\\"},
    {"format_second_byte_5c", [](char* b) { return wsprintfA(b, "ソ%d表", 7); }, "ソ7表"},
    {"open_command",
     [](char* b) { return wsprintfA(b, "open \"%s\" alias BGM", "C:\\ソ表\\a b.mid"); },
     "open \"C:\\ソ表\\a b.mid\" alias BGM"},
    {"progress_item", [](char* b) { return wsprintfA(b, "%d%% %s", 25, "ソ表.mid"); },
     "25% ソ表.mid"},
};

class Wsprintf : public ::testing::TestWithParam<Format> {};

TEST_P(Wsprintf, PrintsAndCounts) {
    const Format& f = GetParam();
    char buffer[1100];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(f.print(buffer), static_cast<int>(f.expected.size()));
    // Built by length so that the NUL is compared too. For "zero" these are three bytes: '0', the
    // NUL, and an untouched 'Z'.
    EXPECT_EQ(std::string(buffer, f.expected.size() + 2), f.expected + '\0' + 'Z');
}

// GoogleTest puts these names into the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, Wsprintf, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

struct Limit {
    const char* name;
    std::size_t argument; // bytes of %s
    std::size_t written;  // bytes before the NUL
};

// The two brackets add 2 to the argument: 1021 + 2 = 1023 just fits with its NUL, while 1022 + 2 =
// 1024 loses its last byte, the closing bracket.
const Limit kLimits[] = {
    {"below", 1020, 1022},
    {"exactly_1023", 1021, 1023},
    {"one_over", 1022, 1023},
    {"far_over", 5000, 1023},
};

class WsprintfLimit : public ::testing::TestWithParam<Limit> {
  protected:
    // Prints "[%s]" with the case's argument into a buffer with room past the limit.
    int print() {
        const std::string argument(GetParam().argument, 'a');
        std::memset(buffer_, 'Z', sizeof buffer_);
        return wsprintfA(buffer_, "[%s]", argument.c_str());
    }
    // Larger than 1024, so a write past the limit lands on a 'Z' inside the buffer.
    char buffer_[1100];
};

TEST_P(WsprintfLimit, WritesAtMost1024BytesWithTheNul) {
    print();
    EXPECT_EQ(std::strlen(buffer_), GetParam().written);
    EXPECT_EQ(buffer_[0], '[');
    // Index 1024 is the first byte after the 1023 of text and the NUL.
    EXPECT_EQ(buffer_[1024], 'Z');
}

TEST_P(WsprintfLimit, CountsTheBytesWritten) {
    // When the output is cut, the count is the 1023 bytes really written, not the full length that
    // snprintf would report.
    EXPECT_EQ(print(), static_cast<int>(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Lengths, WsprintfLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WsprintfFormat, LongFormatTextIsCutToo) {
    // Has no conversions, so the limit is tested on the format's literal text alone, not on an
    // argument.
    const std::string format(1500, 'f');
    char buffer[1100];
    std::memset(buffer, 'Z', sizeof buffer);
    wsprintfA(buffer, format.c_str());
    EXPECT_EQ(std::string(buffer, 1024), std::string(1023, 'f') + '\0');
    EXPECT_EQ(buffer[1024], 'Z');
}

} // namespace
