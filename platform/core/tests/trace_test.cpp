// trace_test.cpp: the records of traced calls, what each kind of value holds, and the line a
// record writes, which the Python tests read back (tests/support/trace_records.py). Plain literals
// are code page 932, u8 literals UTF-8.
#include "core/trace.h"

#include "trace_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using test_support::V;
using test_support::Values;

// The length comes from the first NUL, so text that holds a NUL can't pass through here whole.
std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The name becomes the suffix of the generated test's name, so it must be unique and hold only
// letters, digits and underscores.
struct FormatCase {
    const char* name;
    V value;
    std::string written;
};

const FormatCase kFormats[] = {
    {"null", V::null(), "NULL"},
    {"text", V::text("a b"), "\"a b\""},
    {"empty_text", V::text(""), "\"\""},
    // The three escapes the reader takes back, and nothing else escaped.
    {"text_escapes", V::text("q\"b\\n\nt\tx"), "\"q\\\"b\\\\n\\nt\tx\""},
    {"text_stays_utf8", V::text(utf8(u8"再生")), utf8(u8"\"再生\"")},
    {"number", V::num(2000), "2000"},
    {"negative_number", V::num(-5), "-5"},
    {"hex", V::hex(0x1f), "0x1f"},
    {"hex_zero", V::hex(0), "0x0"},
    {"pointer", V::ptr(reinterpret_cast<const void*>(0x400000)), "0x400000"},
    {"null_pointer", V::ptr(nullptr), "NULL"},
    {"void", V::none(), "void"},
    {"written", V::written("{cbSize=88, szTip=\"N\"}"), "{cbSize=88, szTip=\"N\"}"},
};

class Format : public testing::TestWithParam<FormatCase> {};

TEST_P(Format, WritesTheValueAsTheReaderTakesIt) {
    EXPECT_EQ(GetParam().value.format(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Trace, Format, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// The calls are chained on one temporary; ret_num ends the chain and hands its argument back, so a
// function can trace its result and return it in one expression.
TEST(Trace, ACallIsOneRecordOfItsValuesInOrder) {
    test_support::TraceLog log;
    const int result = core::TraceCall("user32", "Call")
                           .str("ソ")
                           .str(nullptr)
                           .utf8(utf8(u8"再").c_str())
                           .text(std::string("a\0b", 3))
                           .num(-1)
                           .hex(0x8)
                           .ptr(nullptr)
                           .resource(reinterpret_cast<const char*>(std::uintptr_t{1002}))
                           .resource("NAME")
                           .raw("...")
                           .ret_num(7);
    EXPECT_EQ(result, 7);
    // An assertion that stops the test, since the lines below index the first record.
    ASSERT_EQ(log.calls.size(), 1u);
    // The str argument goes in as code page 932 and is held as UTF-8, while utf8 and text are held
    // as given, the embedded NUL included. A null str and a null ptr give the same value. The
    // resource 1002, an integer in a pointer, becomes a number; "NAME" stays text.
    EXPECT_EQ(log.calls[0], (core::TraceRecord{
                                "user32", "Call",
                                Values{V::text(utf8(u8"ソ")), V::null(), V::text(utf8(u8"再")),
                                       V::text(std::string("a\0b", 3)), V::num(-1), V::hex(0x8),
                                       V::null(), V::num(1002), V::text("NAME"), V::written("...")},
                                V::num(7)}));
    // The NUL is joined on as a string of its own because utf8 would stop at it; the line carries
    // it unescaped.
    EXPECT_EQ(log.calls[0].line(), utf8(u8"Call(\"ソ\", NULL, \"再\", \"a") + std::string(1, '\0') +
                                       "b\", -1, 0x8, NULL, 1002, \"NAME\", ...) = 7");
}

TEST(Trace, ResultsKeepTheirKind) {
    test_support::TraceLog log;
    core::TraceCall("ole32", "CoUninitialize").ret_void();
    // A failed HRESULT shows its own 32 bits, not a widened value.
    core::TraceCall("ole32", "CoCreateInstance").ret_hex(static_cast<std::int32_t>(0x80004002));
    // A null pointer passed to ret_hex is recorded as null, not as the number 0x0.
    core::TraceCall("user32", "GetSubMenu").ret_hex(static_cast<const void*>(nullptr));
    core::TraceCall("kernel32", "GetCommandLineA").ret(V::text("nalvo_120 \"a b\""));
    EXPECT_EQ(test_support::Names(log.calls),
              (std::vector<std::string>{"CoUninitialize", "CoCreateInstance", "GetSubMenu",
                                        "GetCommandLineA"}));
    ASSERT_EQ(log.calls.size(), 4u);
    EXPECT_EQ(log.calls[0].line(), "CoUninitialize() = void");
    // Sign extension to 64 bits would give 0xFFFFFFFF80004002, which must not match.
    EXPECT_EQ(log.calls[1].result, V::hex(0x80004002));
    EXPECT_EQ(log.calls[2].result, V::null());
    EXPECT_EQ(log.calls[3].line(), "GetCommandLineA() = \"nalvo_120 \\\"a b\\\"\"");
}

TEST(Trace, WithoutASinkOrPlatformTraceNothingIsGathered) {
    // The checks below hold only with the variable unset, so the test stops here if the
    // environment sets it.
    ASSERT_EQ(std::getenv("PLATFORM_TRACE"), nullptr);
    EXPECT_FALSE(core::trace_active());
    {
        // Tracing is active just while this log lives; the inner block ends it before the last
        // check.
        test_support::TraceLog log;
        EXPECT_TRUE(core::trace_active());
    }
    EXPECT_FALSE(core::trace_active());
}

TEST(Trace, TheLogSelectsByLibraryCallLeadingArgumentsAndResult) {
    test_support::TraceLog log;
    core::TraceCall("winmm", "mciSendStringA").str("play BGM").ptr(nullptr).num(0).ret_num(0);
    core::TraceCall("winmm", "mciSendStringA").str("close BGM").ptr(nullptr).num(0).ret_num(263);
    core::TraceCall("user32", "PostQuitMessage").num(0).ret_void();
    EXPECT_EQ(log.Count({"winmm"}), 2u);
    // One value given matches a call of three, because only the leading arguments are compared.
    EXPECT_EQ(log.Count({"winmm", "mciSendStringA", {V::text("close BGM")}}), 1u);
    // Text must be equal as a whole: "close" does not match "close BGM".
    EXPECT_EQ(log.Count({"winmm", "mciSendStringA", {V::text("close")}}), 0u);
    // Find gives the record's index, here 1 for the second call. The empty argument list accepts
    // any arguments, so the result 263 alone decides.
    EXPECT_EQ(log.Find({"winmm", "mciSendStringA", {}, V::num(263)}), 1u);
    // The search starts at index 2, the PostQuitMessage record, past both mciSendStringA calls.
    EXPECT_EQ(log.Find({"winmm", "mciSendStringA"}, 2), std::string::npos);
    // More arguments than the call has match nothing.
    EXPECT_EQ(log.Count({"user32", "PostQuitMessage", {V::num(0), V::num(0)}}), 0u);
    // A record is taken when it matches one of the patterns: PostQuitMessage by the first, "play
    // BGM" by the second, whose empty call name accepts any call.
    EXPECT_EQ(log.Calls({{"user32"}, {"winmm", "", {V::text("play BGM")}}}).size(), 2u);
    EXPECT_EQ(log.Commands(), (std::vector<std::string>{"play BGM", "close BGM"}));
}

} // namespace
