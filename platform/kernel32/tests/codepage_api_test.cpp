// codepage_api_test.cpp: MultiByteToWideChar and WideCharToMultiByte for the ANSI code page (932)
// and UTF-8. The file's plain literals are code page 932; u"" literals are UTF-16 and u8"" UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Checks both conversion functions against one table of matching narrow and wide texts. Each row
// goes through a size query, a conversion that includes the NUL, one with an explicit length and
// one into a buffer that is too short. A second table lists calls that must return 0 with
// ERROR_INVALID_PARAMETER. UTF-8 literals are char8_t, so this helper views them as plain bytes
// for the table.
std::string bytes(const char8_t* utf8) {
    return reinterpret_cast<const char*>(utf8);
}

// Both strings hold the same text in their own encoding. Neither may contain a NUL, since the
// tests pass -1 and the conversion would stop there.
struct Conversion {
    const char* name;
    UINT code_page;
    std::string narrow;
    std::u16string wide;
};

// Rows are tested in both directions, so a text belongs here only if it survives the round trip.
// The sizes of the two sides can differ: "ソ表" is four bytes but two units, and U+1F3B5 is four
// UTF-8 bytes but a surrogate pair of two units.
const Conversion kConversions[] = {
    {"ascii", CP_ACP, "Nalvo 1.20", u"Nalvo 1.20"},
    // The code page's 0x5C and 0x7E are the backslash and the tilde, not the yen sign and overline.
    {"backslash_and_tilde", CP_ACP, "C:\\a~b", u"C:\\a~b"},
    {"second_byte_5c", CP_ACP, "ソ表", u"ソ表"},
    {"halfwidth_katakana", CP_ACP, "ﾅﾙｳﾞｫ", u"ﾅﾙｳﾞｫ"},
    {"japanese_text", CP_ACP, "再生に失敗しました。", u"再生に失敗しました。"},
    {"nec_special", CP_ACP, "①Ⅰ", u"①Ⅰ"},
    {"fullwidth_tilde", CP_ACP, "\x81\x60", u"\xFF5E"},
    {"code_page_932_by_number", 932, "ソ", u"ソ"},
    {"utf8_japanese", CP_UTF8, bytes(u8"ソ表.mid"), u"ソ表.mid"},
    {"utf8_beyond_bmp", CP_UTF8, bytes(u8"\U0001F3B5"), u"\U0001F3B5"},
};

class CodePages : public ::testing::TestWithParam<Conversion> {};

TEST_P(CodePages, NarrowToWide) {
    const Conversion& c = GetParam();
    const int units = static_cast<int>(c.wide.size());
    // -1: the whole string with its NUL, counted.
    EXPECT_EQ(MultiByteToWideChar(c.code_page, 0, c.narrow.c_str(), -1, nullptr, 0), units + 1);
    // The spare units filled with '#' expose a write past the end. For "Nalvo 1.20" the ten units
    // are followed by the NUL at index 10, and index 11 must still be '#'.
    std::u16string out(units + 4, u'#');
    // The pointer stays usable after the later assign, which refills the string to the same length
    // and so fits its capacity.
    auto* buffer = reinterpret_cast<LPWSTR>(out.data());
    ASSERT_EQ(MultiByteToWideChar(c.code_page, 0, c.narrow.c_str(), -1, buffer, units + 1),
              units + 1);
    EXPECT_EQ(out.substr(0, units + 2), c.wide + u'\0' + u'#');
    // An explicit length takes no NUL along.
    out.assign(units + 4, u'#');
    const int length = static_cast<int>(c.narrow.size());
    ASSERT_EQ(MultiByteToWideChar(c.code_page, 0, c.narrow.data(), length, buffer, units), units);
    EXPECT_EQ(out.substr(0, units + 1), c.wide + u'#');
    // One unit short: nothing fits.
    SetLastError(0);
    // With -1 the NUL needs room too, so ten units are too few for the ten characters of "Nalvo
    // 1.20".
    EXPECT_EQ(MultiByteToWideChar(c.code_page, 0, c.narrow.c_str(), -1, buffer, units), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// The same steps in reverse, with sizes counted in bytes: "ソ表" needs five with its NUL, though it
// is only three units long with it.
TEST_P(CodePages, WideToNarrow) {
    const Conversion& c = GetParam();
    const int size = static_cast<int>(c.narrow.size());
    const auto* wide = reinterpret_cast<LPCWSTR>(c.wide.c_str());
    EXPECT_EQ(WideCharToMultiByte(c.code_page, 0, wide, -1, nullptr, 0, nullptr, nullptr),
              size + 1);
    std::string out(size + 4, '#');
    ASSERT_EQ(WideCharToMultiByte(c.code_page, 0, wide, -1, out.data(), size + 1, nullptr, nullptr),
              size + 1);
    EXPECT_EQ(out.substr(0, size + 2), c.narrow + '\0' + '#');
    out.assign(size + 4, '#');
    const int units = static_cast<int>(c.wide.size());
    ASSERT_EQ(WideCharToMultiByte(c.code_page, 0, wide, units, out.data(), size, nullptr, nullptr),
              size);
    EXPECT_EQ(out.substr(0, size + 1), c.narrow + '#');
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(c.code_page, 0, wide, -1, out.data(), size, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Texts, CodePages, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, AnsiCodePageIsJapanese) {
    EXPECT_EQ(GetACP(), 932u);
}

struct Refusal {
    const char* name;
    std::function<int()> call;
};

// Shared output buffers, large enough for "a" and its NUL, so that lack of room cannot be what
// makes a call fail.
WCHAR wide_out[8];
char narrow_out[8];
// Spelled unit by unit because the width of an L"" literal's characters depends on the platform.
const WCHAR kWideA[] = {'a', 0};

// Each call spoils one argument. A length of 0 is refused, unlike -1, and a null output is refused
// when its size is 8, although null with size 0 is a valid size query.
const Refusal kRefusals[] = {
    {"empty_narrow_input", [] { return MultiByteToWideChar(CP_ACP, 0, "a", 0, wide_out, 8); }},
    {"narrow_null_input", [] { return MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wide_out, 8); }},
    {"narrow_null_output", [] { return MultiByteToWideChar(CP_ACP, 0, "a", -1, nullptr, 8); }},
    {"unknown_code_page", [] { return MultiByteToWideChar(12345, 0, "a", -1, wide_out, 8); }},
    {"empty_wide_input",
     [] { return WideCharToMultiByte(CP_ACP, 0, kWideA, 0, narrow_out, 8, nullptr, nullptr); }},
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, FailWithInvalidParameter) {
    // Cleared first so that an error left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetParam().call(), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

INSTANTIATE_TEST_SUITE_P(Arguments, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, ShortcutPathWidensWithItsNul) {
    // The link path as the first-run offer widens it: CP_ACP, -1, room for 260 units.
    const char path[] = "C:\\ソ表\\SendTo\\Nalvo.lnk";
    WCHAR wide[260];
    // The count includes the NUL: 22 characters give 23 units. Both Japanese characters end in
    // byte 0x5C, which must not be taken for a backslash of its own.
    const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 260);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide), n),
              std::u16string(u"C:\\ソ表\\SendTo\\Nalvo.lnk") + u'\0');
}

} // namespace
