// commandline_linux_test.cpp: GetCommandLineA built from argv, and file names from outside code
// page 932 that come back through FindFirstFileA unchanged. Linux only: it sets argv through the
// layer's process entry. Plain literals are code page 932, u8 literals UTF-8.
#include <windows.h>

#include "core/core_private.h"
#include "kernel32/kernel32_private.h"
#include "scratch_dir.h"
#include "trace_log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using test_support::V;

std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The command line for these arguments, as the program gets it.
std::string command_line_for(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    kernel32::set_args(static_cast<int>(argv.size()), argv.data());
    return GetCommandLineA();
}

struct LineCase {
    const char* name;
    std::vector<std::string> args; // UTF-8, as the kernel hands them over
    std::string line;              // code page 932
};

const LineCase kLineCases[] = {
    {"name_only", {"nalvo_120"}, "nalvo_120"},
    {"plain_path", {"./nalvo_120", "/home/u/a.mid"}, "./nalvo_120 /home/u/a.mid"},
    {"blank_quoted",
     {"nalvo_120", "/home/u/My Music/a.mid"},
     "nalvo_120 \"/home/u/My Music/a.mid\""},
    {"tab_quoted", {"nalvo_120", "a\tb"}, "nalvo_120 \"a\tb\""},
    {"empty_quoted", {"nalvo_120", ""}, "nalvo_120 \"\""},
    {"program_path_with_blank", {"/opt/my apps/nalvo_120", "x"}, "\"/opt/my apps/nalvo_120\" x"},
    {"several_arguments", {"nalvo_120", "a", "b c", "d"}, "nalvo_120 a \"b c\" d"},
    {"japanese", {"nalvo_120", utf8(u8"/m/ソ表 1.mid")}, "nalvo_120 \"/m/ソ表 1.mid\""},
};

class CommandLineFromArgv : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineFromArgv, JoinsAndQuotes) {
    const LineCase& c = GetParam();
    EXPECT_EQ(command_line_for(c.args), c.line);
    EXPECT_EQ(GetCommandLineA(), GetCommandLineA());
}

INSTANTIATE_TEST_SUITE_P(Argv, CommandLineFromArgv, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineFromArgv, QuoteInsideAnArgumentIsNoQuote) {
    const std::string line = command_line_for({"nalvo_120", "say \"hi\".mid"});
    // Only the two quotes around the argument are quotes; the inner ones are carried as codes
    // that convert back to them.
    EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 2);
    EXPECT_EQ(core::cp932_to_utf8(line), "nalvo_120 \"say \"hi\".mid\"");
}

// File names the code page cannot write, each made in the scratch directory.
struct ForeignName {
    const char* name;
    std::string file; // the name as the file system has it
};

const ForeignName kForeignNames[] = {
    {"accents", utf8(u8"café.mid")},
    {"wave_dash", utf8(u8"a\u301Cb.mid")}, // reads back as U+FF5E through the code page
    {"yen_sign", utf8(u8"\u00A5100.mid")}, // 0x5C in the code page, which is the separator
    {"hangul_and_emoji", utf8(u8"\uB178\U0001F3B5.mid")},
    {"private_use", utf8(u8"\uE000x.mid")},
    {"backslash", "a\\b.mid"},
    {"double_quote", "say \"hi\".mid"},
    {"invalid_utf8", "bad\xFF\xFE.mid"},
    {"with_blank", utf8(u8"é a.mid")},
};

class ForeignNames : public test_support::ScratchDirTest,
                     public ::testing::WithParamInterface<ForeignName> {};

TEST_P(ForeignNames, FoundUnderTheNameTheCommandLineGave) {
    const ForeignName& c = GetParam();
    write_file(dir() / c.file, 9);
    const std::string path = dir().string() + "/" + c.file;
    const std::string line = command_line_for({"nalvo_120", path});
    // The argument as the program takes it: after the name, without the quotes around it.
    std::string argument = line.substr(line.find(' ') + 1);
    if (argument.front() == '"') {
        argument = argument.substr(1, argument.size() - 2);
    }
    EXPECT_EQ(argument.find('"'), std::string::npos);
    EXPECT_EQ(core::path_to_fs(argument), path);

    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(argument.c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(data.nFileSizeLow, 9u);
    EXPECT_EQ(std::string(data.cFileName), argument.substr(argument.rfind('/') + 1));
    EXPECT_EQ(core::cp932_to_utf8(data.cFileName), c.file);
    FindClose(search);
}

INSTANTIATE_TEST_SUITE_P(Names, ForeignNames, ::testing::ValuesIn(kForeignNames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Trace, FindFirstFileWritesItsLine) {
    test_support::TraceLog log;
    WIN32_FIND_DATAA data;
    FindFirstFileA("/nonexistent/ソ\\\"x\".mid", &data);
    // The layer's own last-error setting writes no line: only the program's call is traced.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0],
              (core::TraceRecord{"kernel32",
                                 "FindFirstFileA",
                                 {V::text(utf8(u8"/nonexistent/ソ\\\"x\".mid")), V::ptr(&data)},
                                 V::hex(0xffffffffffffffff)}));
    // The line quotes the name, its backslash and double quotes escaped.
    EXPECT_EQ(log.calls[0].line(), utf8(u8"FindFirstFileA(\"/nonexistent/ソ\\\\\\\"x\\\".mid\", ") +
                                       core::hex_text(reinterpret_cast<std::uintptr_t>(&data)) +
                                       ") = 0xffffffffffffffff");
}

TEST(Trace, CommandLineShowsItsText) {
    command_line_for({"nalvo_120", "a b"});
    test_support::TraceLog log;
    GetCommandLineA();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0],
              (core::TraceRecord{"kernel32", "GetCommandLineA", {}, V::text("nalvo_120 \"a b\"")}));
    EXPECT_EQ(log.calls[0].line(), "GetCommandLineA() = \"nalvo_120 \\\"a b\\\"\"");
}

} // namespace
