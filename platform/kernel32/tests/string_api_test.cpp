// string_api_test.cpp: lstrcpynA. Literals are code page 932.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Copy {
    const char* name;
    const char* source;
    int size;
    std::string buffer; // the whole 8-byte buffer afterwards; it starts as "xxxxxxxx"
};

const Copy kCopies[] = {
    {"size_zero_leaves_the_buffer", "abc", 0, "xxxxxxxx"},
    {"size_one_only_terminates", "abc", 1, std::string("\0xxxxxxx", 8)},
    {"fits", "abc", 8, std::string("abc\0xxxx", 8)},
    {"fits_exactly", "abcdefg", 8, std::string("abcdefg\0", 8)},
    {"cut_to_size_less_one", "abcdefgh", 4, std::string("abc\0xxxx", 8)},
    {"empty_source", "", 8, std::string("\0xxxxxxx", 8)},
    // Bytes, not characters: the limit may cut a double-byte character.
    {"cuts_double_byte", "ソ表", 4, std::string("\x83\x5c\x95\0xxxx", 8)},
};

class CopyString : public ::testing::TestWithParam<Copy> {};

TEST_P(CopyString, CopiesAtMostSizeLessOneAndTerminates) {
    const Copy& c = GetParam();
    std::string buffer(8, 'x');
    EXPECT_EQ(lstrcpynA(buffer.data(), c.source, c.size), buffer.data());
    EXPECT_EQ(buffer, c.buffer);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopyString, ::testing::ValuesIn(kCopies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
