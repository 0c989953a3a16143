// text_test.cpp: code page 932 at the layer's edges: the code page's own characters, the
// user-defined codes for the rest, and separators converted by character. Plain literals are code
// page 932, u8 literals UTF-8.
#include "core/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The user-defined codes (lead byte 0xF0-0xF9) in a code page 932 text, which must be well formed.
std::vector<std::string> user_codes(const std::string& cp932) {
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        if (!core::is_lead_byte(b)) {
            continue;
        }
        EXPECT_LT(i + 1, cp932.size()) << "a lead byte ends the text";
        if (b >= 0xF0 && b <= 0xF9) {
            codes.push_back(cp932.substr(i, 2));
        }
        ++i;
    }
    return codes;
}

struct Foreign {
    const char* name;
    std::string utf8;
    std::size_t codes; // distinct user-defined codes it needs
};

const Foreign kForeign[] = {
    {"accent", utf8(u8"café"), 1},
    {"same_character_same_code", utf8(u8"é-é"), 1},
    {"different_characters", utf8(u8"éè"), 2},
    {"wave_dash", utf8(u8"\u301C"), 1},  // 0x8160 reads back as U+FF5E
    {"minus_sign", utf8(u8"\u2212"), 1}, // 0x817C reads back as U+FF0D
    {"yen_sign", utf8(u8"\u00A5"), 1},   // would be 0x5C, the backslash
    {"overline", utf8(u8"\u203E"), 1},   // would be 0x7E, the tilde
    {"beyond_bmp", utf8(u8"\U0001F3B5"), 1},
    {"private_use", utf8(u8"\uE000\uE100"), 2}, // the user-defined area's own characters
    {"invalid_byte",
     "a\xFF"
     "b",
     1},
    {"lone_continuation", "\x80", 1},
    {"overlong_slash", "\xC0\xAF", 2},
    {"encoded_surrogate", "\xED\xA0\x80", 3},
    {"truncated_sequence", "\xE3\x81", 2},
    {"mixed_with_native", utf8(u8"ソ表 café 〜.mid"), 2},
};

class UserDefinedCodes : public ::testing::TestWithParam<Foreign> {};

TEST_P(UserDefinedCodes, RoundTripForTheLifeOfTheProcess) {
    const Foreign& c = GetParam();
    const std::string cp932 = core::utf8_to_cp932(c.utf8);
    const auto codes = user_codes(cp932);
    EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), c.codes);
    EXPECT_EQ(core::cp932_to_utf8(cp932), c.utf8);
    EXPECT_EQ(core::path_to_fs(cp932), c.utf8);
    EXPECT_EQ(core::utf8_to_cp932(c.utf8), cp932) << "a second conversion gave other codes";
    EXPECT_EQ(core::name_to_cp932(c.utf8), cp932);
    EXPECT_EQ(core::utf16_to_cp932(core::cp932_to_utf16(cp932)), cp932);
}

INSTANTIATE_TEST_SUITE_P(Names, UserDefinedCodes, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage932, LeadBytesAreTheTwoShiftJisRanges) {
    // Each edge of 0x81-0x9F and 0xE0-0xFC, ASCII, and the half-width katakana between the ranges.
    const std::pair<unsigned char, bool> cases[] = {
        {0x41, false}, {0x80, false}, {0x81, true}, {0x9F, true},  {0xA0, false}, {0xB1, false},
        {0xDF, false}, {0xE0, true},  {0xFC, true}, {0xFD, false}, {0xFF, false},
    };
    for (auto [byte, lead] : cases) {
        EXPECT_EQ(core::is_lead_byte(byte), lead) << static_cast<int>(byte);
    }
}

TEST(CodePage932, EveryCharacterOfTheCodePageKeepsItsOwnBytes) {
    // Each assigned code outside the user-defined area reads as a character that converts back to
    // code page 932 bytes of the same character, never to a user-defined code.
    std::vector<std::string> codes;
    for (int b = 0x20; b < 0x7F; ++b) {
        codes.push_back(std::string(1, static_cast<char>(b)));
    }
    for (int b = 0xA1; b <= 0xDF; ++b) {
        codes.push_back(std::string(1, static_cast<char>(b)));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!core::is_lead_byte(static_cast<unsigned char>(lead)) ||
            (lead >= 0xF0 && lead <= 0xF9)) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail != 0x7F) {
                codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
    }
    int assigned = 0;
    for (const std::string& code : codes) {
        const std::string text = core::cp932_to_utf8(code);
        if (text == utf8(u8"\uFFFD")) {
            continue;
        }
        ++assigned;
        const std::string back = core::utf8_to_cp932(text);
        EXPECT_TRUE(user_codes(back).empty())
            << std::hex << int(static_cast<unsigned char>(code[0]));
        EXPECT_EQ(core::cp932_to_utf8(back), text);
    }
    // JIS X 0208 and the vendor extensions: some seven thousand characters and more.
    EXPECT_GT(assigned, 7000);
}

struct Native {
    const char* name;
    std::string cp932;
    std::string utf8;
};

const Native kNative[] = {
    {"ascii_backslash_tilde", "C:\\a~b", "C:\\a~b"},
    {"second_byte_5c", "ソ表", utf8(u8"ソ表")},
    {"halfwidth_katakana", "ﾅﾙｳﾞｫ", utf8(u8"ﾅﾙｳﾞｫ")},
    {"fullwidth_tilde", "\x81\x60", utf8(u8"\uFF5E")},
    {"nec_special", "①Ⅰ", utf8(u8"①Ⅰ")},
    {"message", "再生に失敗しました。\n", utf8(u8"再生に失敗しました。\n")},
};

class NativeText : public ::testing::TestWithParam<Native> {};

TEST_P(NativeText, ConvertsBothWays) {
    const Native& c = GetParam();
    EXPECT_EQ(core::cp932_to_utf8(c.cp932), c.utf8);
    EXPECT_EQ(core::utf8_to_cp932(c.utf8), c.cp932);
    EXPECT_EQ(core::utf16_to_cp932(core::utf8_to_utf16(c.utf8)), c.cp932);
    EXPECT_EQ(core::utf16_to_utf8(core::cp932_to_utf16(c.cp932)), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, NativeText, ::testing::ValuesIn(kNative),
                         [](const auto& info) { return std::string(info.param.name); });

struct FsPath {
    const char* name;
    std::string cp932;
    std::string fs;
};

const FsPath kFsPaths[] = {
    {"backslashes", "\\home\\u\\a.mid", "/home/u/a.mid"},
    {"mixed_separators", "/home/u\\Music/a.mid", "/home/u/Music/a.mid"},
    // ソ and 表 end in 0x5C: their bytes are no separator.
    {"second_byte_5c_kept", "\\m\\ソ\\表.mid", utf8(u8"/m/ソ/表.mid")},
    {"tilde_stays", "~\\a~b", "~/a~b"},
    {"fullwidth_backslash_stays", "\x81\x5F", utf8(u8"\uFF3C")},
};

class PathToFs : public ::testing::TestWithParam<FsPath> {};

TEST_P(PathToFs, BackslashCharactersBecomeSlashes) {
    EXPECT_EQ(core::path_to_fs(GetParam().cp932), GetParam().fs);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathToFs, ::testing::ValuesIn(kFsPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NameToCp932, QuoteAndBackslashAreNoLongerSyntax) {
    const std::string name = "say \"hi\" a\\b.mid";
    const std::string cp932 = core::name_to_cp932(name);
    EXPECT_EQ(cp932.find('"'), std::string::npos);
    EXPECT_EQ(cp932.find('\\'), std::string::npos);
    EXPECT_EQ(user_codes(cp932).size(), 3u);
    EXPECT_EQ(core::cp932_to_utf8(cp932), name);
    // In a path the backslash of the name stays a character of the name.
    EXPECT_EQ(core::path_to_fs("\\d\\" + cp932), "/d/" + name);
    // Text that is no name keeps them as the code page's own bytes.
    EXPECT_EQ(core::utf8_to_cp932(name), name);
}

TEST(UserArea, FreeCodeReadsAsItsPrivateUseCharacter) {
    // The last code of the area, which no conversion here takes for itself.
    const std::string last = "\xF9\xFC";
    EXPECT_EQ(core::cp932_to_utf8(last), utf8(u8"\uE757"));
    EXPECT_EQ(core::utf8_to_cp932(utf8(u8"\uE757")), last);
    EXPECT_EQ(core::cp932_to_utf16(last), u"\uE757");
}

TEST(Utf16, InvalidBytesTravelAsLoneSurrogates) {
    const std::string cp932 = core::utf8_to_cp932("x\xFF");
    EXPECT_EQ(core::cp932_to_utf16(cp932), std::u16string(u"x") + char16_t(0xDCFF));
    std::u16string lone = u"y";
    lone += char16_t(0xD800);
    const std::string from_wide = core::utf16_to_cp932(lone);
    EXPECT_EQ(user_codes(from_wide).size(), 1u);
    EXPECT_EQ(core::cp932_to_utf16(from_wide), lone);
}

TEST(Utf16, Utf8ConversionsReplaceWhatIsInvalid) {
    EXPECT_EQ(core::utf8_to_utf16(utf8(u8"a\U0001F3B5")), u"a\U0001F3B5");
    EXPECT_EQ(core::utf8_to_utf16("a\xFF"), u"a\uFFFD");
    EXPECT_EQ(core::utf16_to_utf8(std::u16string(1, char16_t(0xDC00))), utf8(u8"\uFFFD"));
}

TEST(CodePage932, BytesWithoutACharacterReadAsReplacement) {
    // A lead byte at the end, a lead byte before an ASCII byte, and a byte that is no character.
    EXPECT_EQ(core::cp932_to_utf8("a\x83"), utf8(u8"a\uFFFD"));
    EXPECT_EQ(core::cp932_to_utf8("\x83"
                                  "!"),
              utf8(u8"\uFFFD!"));
    EXPECT_EQ(core::cp932_to_utf8("\xFF"), utf8(u8"\uFFFD"));
}

// What shows of a name: a byte that was no UTF-8 reads as U+FFFD, never as itself.
TEST(Display, BytesThatWereNoTextShowAsReplacement) {
    const std::string shown = core::cp932_to_display_utf8(core::name_to_cp932("\x83\\\xff.wav"));
    EXPECT_EQ(shown, utf8(u8"\uFFFD\\\uFFFD.wav"));
    EXPECT_EQ(core::cp932_to_display_utf8("\x83\x5c"), utf8(u8"ソ"));
}

struct Prefix {
    const char* name;
    std::string cp932;
    std::size_t limit;
    std::string kept;
};

const Prefix kPrefixes[] = {
    {"fits", "ab\x83\x5c", 4, "ab\x83\x5c"},
    {"cut_before_a_pair", "ab\x83\x5c", 3, "ab"},
    {"cut_after_a_pair", "\x83\x5c\x83\x5cz", 4, "\x83\x5c\x83\x5c"},
    {"single_bytes", "abc", 2, "ab"},
    {"lead_byte_alone_is_one", "a\x83", 2, "a\x83"},
};

class CodePagePrefix : public ::testing::TestWithParam<Prefix> {};

TEST_P(CodePagePrefix, EndsAtAWholeCharacter) {
    EXPECT_EQ(core::cp932_prefix(GetParam().cp932, GetParam().limit), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Texts, CodePagePrefix, ::testing::ValuesIn(kPrefixes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
