// commandline_test.cpp: the command-line tail and the file path taken from it.
#include <windows.h>

#include "commandline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One command line and the exact text CommandTail must return for it, compared by content.
struct TailCase {
    const char* name;
    const char* line;
    const char* tail;
};

// A quoted name ends at its closing quote, so tabs and blanks inside it count as part of it and a
// path may follow with no gap. An unquoted name ends at the first blank or tab, as in "/home/u/a",
// tab, "b/nalvo_120", whose tail is "b/nalvo_120". Blanks before the tail are skipped, while those
// at its end stay.
const TailCase kTails[] = {
    {"name_only", "nalvo_120.exe", ""},
    {"quoted_name_only", "\"C:\\Program Files\\nalvo_120.exe\"", ""},
    {"name_trailing_blanks", "nalvo_120.exe   ", ""},
    {"quoted_name_trailing_blanks", "\"nalvo_120.exe\" \t ", ""},
    {"quoted_name_two_blanks_quoted_path", "\"nalvo_120.exe\"  \"D:\\My Music\\song.mid\"",
     "\"D:\\My Music\\song.mid\""},
    {"quoted_name_no_blank_quoted_path", "\"nalvo_120.exe\"\"D:\\a b.mid\"", "\"D:\\a b.mid\""},
    {"tab_between", "nalvo_120.exe\tsong.mid", "song.mid"},
    {"leading_blanks", "  \t nalvo_120.exe song.mid", "song.mid"},
    {"tab_inside_quoted_name", "\"nalvo\t120.exe\" x", "x"},
    {"tab_in_quoted_folder_only", "\"/home/u/a\tb/nalvo_120\"", ""},
    {"tab_in_quoted_folder_then_path", "\"/home/u/a\tb/nalvo_120\" \"/m/a b.mid\"",
     "\"/m/a b.mid\""},
    {"unquoted_name_ends_at_tab", "/home/u/a\tb/nalvo_120", "b/nalvo_120"},
    {"unquoted_keeps_trailing_blanks", "nalvo_120.exe a\"b c  ", "a\"b c  "},
    {"unterminated_quoted_name", "\"nalvo_120.exe", ""},
};

class Tail : public testing::TestWithParam<TailCase> {};

TEST_P(Tail, SkipsTheProgramsName) {
    // With nothing after the name the tail must be an empty string, not a null pointer.
    EXPECT_STREQ(CommandTail(GetParam().line), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Tail, testing::ValuesIn(kTails),
                         [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    const char* tail;
    const char* path;
};

// The first character decides: a tail that starts with a quote loses every quote and keeps all
// else, so two quoted names join with their blank between them. A tail that starts otherwise keeps
// its quotes and trailing blanks.
const PathCase kPaths[] = {
    {"quoted", "\"D:\\My Music\\song.mid\"", "D:\\My Music\\song.mid"},
    {"two_quoted_names_join", "\"a.mid\" \"b.mid\"", "a.mid b.mid"},
    {"two_quotes_give_empty", "\"\"", ""},
    {"quotes_anywhere_dropped", "\"a\"b\"c", "abc"},
    {"unquoted_kept_whole", "a\"b.mid  ", "a\"b.mid  "},
    // 0x83 0x5C is a double-byte character whose second byte is a backslash: kept as it stands.
    {"double_byte_kept", "\"\x83\x5C.mid\"", "\x83\x5C.mid"},
};

class Path : public testing::TestWithParam<PathCase> {};

TEST_P(Path, FromTail) {
    char path[512];
    // Asserted, so that the buffer is read only after a call that filled it.
    ASSERT_TRUE(PathFromTail(GetParam().tail, path, sizeof path));
    EXPECT_STREQ(path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Path, testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, PathThatDoesNotFitIsRefused) {
    char path[512];
    // 511 bytes and the terminator fill the 512-byte buffer exactly, the longest path accepted.
    std::string fits(511, 'a');
    EXPECT_TRUE(PathFromTail(fits.c_str(), path, sizeof path));
    EXPECT_EQ(std::string(path), fits);
    // Quotes don't count against the buffer: only the copied bytes do.
    EXPECT_TRUE(PathFromTail(("\"" + fits + "\"").c_str(), path, sizeof path));
    // One byte more would need 513 with the terminator.
    std::string too_long(512, 'a');
    EXPECT_FALSE(PathFromTail(too_long.c_str(), path, sizeof path));
    // A refusal empties the buffer, so the path left by the call before can't be taken for the
    // result.
    EXPECT_STREQ(path, "");
}

} // namespace
