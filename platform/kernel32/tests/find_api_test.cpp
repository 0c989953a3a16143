// find_api_test.cpp: FindFirstFileA and FindClose on a directory of known entries, and the current
// and Windows directories. Plain literals are code page 932, as the program's are; u8 literals name
// the same entries for the file system.
#include <windows.h>

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A fresh directory of its own for each test, made the current directory while the test runs and
// removed afterwards.
class ScratchDir : public test_support::ScratchDirTest {
  protected:
    // A UTF-8 name, as the file system takes it on either platform.
    static std::filesystem::path utf8_path(const char8_t* name) {
        return std::filesystem::path(name);
    }
};

constexpr DWORD kKnownAttributes =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;

struct FindCase {
    const char* name;
    const char* query; // "<cwd>" at the start stands for the current directory
    const char* found; // the expected cFileName, or nullptr when nothing is found
    DWORD attributes;  // the expected attributes among kKnownAttributes
    DWORD size;
    DWORD error; // GetLastError when nothing is found
};

const FindCase kFindCases[] = {
    {"file", "song.mid", "song.mid", 0, 1234, 0},
    {"absolute_with_backslash", "<cwd>\\song.mid", "song.mid", 0, 1234, 0},
    {"directory", "dir", "dir", FILE_ATTRIBUTE_DIRECTORY, 0, 0},
    {"inside_directory", "dir\\inner.txt", "inner.txt", 0, 7, 0},
    {"trailing_backslash", "dir\\", nullptr, 0, 0, ERROR_FILE_NOT_FOUND},
    {"trailing_slash", "dir/", nullptr, 0, 0, ERROR_FILE_NOT_FOUND},
    {"empty_path", "", nullptr, 0, 0, ERROR_PATH_NOT_FOUND},
    {"missing_file", "nothing.mid", nullptr, 0, 0, ERROR_FILE_NOT_FOUND},
    {"missing_directory", "nodir\\song.mid", nullptr, 0, 0, ERROR_PATH_NOT_FOUND},
    // ソ is 0x83 0x5C and 表 0x95 0x5C: their second bytes are no separators.
    {"japanese_name", "ソ表.mid", "ソ表.mid", 0, 3, 0},
    {"japanese_directory", "<cwd>\\表\\ソ.mid", "ソ.mid", 0, 5, 0},
    {"hidden", ".hidden", ".hidden", FILE_ATTRIBUTE_HIDDEN, 1, 0},
    {"read_only", "readonly.txt", "readonly.txt", FILE_ATTRIBUTE_READONLY, 2, 0},
    {"star_first_match", "*.wav", "a.wav", 0, 10, 0},
    {"question_mark", "?.wav", "a.wav", 0, 10, 0},
    {"question_marks_inside", "s??g.mid", "song.mid", 0, 1234, 0},
    {"letters_in_either_case", "SONG.*", "song.mid", 0, 1234, 0},
    {"question_mark_takes_double_byte", "ソ?.mid", "ソ表.mid", 0, 3, 0},
    {"star_in_directory", "dir\\*.txt", "inner.txt", 0, 7, 0},
    {"star_no_match", "*.xyz", nullptr, 0, 0, ERROR_FILE_NOT_FOUND},
    {"star_missing_directory", "nodir\\*.wav", nullptr, 0, 0, ERROR_PATH_NOT_FOUND},
};

class EntryLookup : public ScratchDir, public ::testing::WithParamInterface<FindCase> {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        write_file("song.mid", 1234);
        write_file("a.wav", 10);
        write_file("b.wav", 20);
        std::filesystem::create_directory("dir");
        write_file("dir/inner.txt", 7);
        write_file(utf8_path(u8"ソ表.mid"), 3);
        std::filesystem::create_directory(utf8_path(u8"表"));
        write_file(utf8_path(u8"表") / utf8_path(u8"ソ.mid"), 5);
        write_file(".hidden", 1);
        write_file("readonly.txt", 2);
        std::filesystem::permissions("readonly.txt",
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    }

    static std::string current_directory() {
        char buffer[MAX_PATH];
        const DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
        return std::string(buffer, n);
    }
};

TEST_P(EntryLookup, FindsTheEntryOrSaysWhy) {
    const FindCase& c = GetParam();
    std::string query = c.query;
    if (query.rfind("<cwd>", 0) == 0) {
        query.replace(0, 5, current_directory());
    }
    WIN32_FIND_DATAA data;
    SetLastError(0xDEAD);
    const HANDLE search = FindFirstFileA(query.c_str(), &data);
    if (c.found == nullptr) {
        EXPECT_EQ(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        return;
    }
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(search), 0xFFFFFFFFu);
    EXPECT_STREQ(data.cFileName, c.found);
    EXPECT_EQ(data.dwFileAttributes & kKnownAttributes, c.attributes);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, c.size);
    // Written just now: after 2020 and before 2200, in 100 ns units since 1601.
    const unsigned long long written =
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    EXPECT_GT(written, 132223104000000000ULL);
    EXPECT_LT(written, 189028800000000000ULL);
    EXPECT_TRUE(FindClose(search));
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryLookup, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

using SearchHandles = ScratchDir;

TEST_F(SearchHandles, EachSearchHasItsOwn) {
    write_file("one.mid", 1);
    WIN32_FIND_DATAA data;
    const HANDLE first = FindFirstFileA("one.mid", &data);
    const HANDLE second = FindFirstFileA("*.mid", &data);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_NE(first, second);
    EXPECT_TRUE(FindClose(first));
    EXPECT_TRUE(FindClose(second));
}

// The size rules both directory queries share: the length without the NUL when the buffer holds
// the text with its NUL, else the size needed with the NUL and the buffer untouched.
template <class Query> void ExpectBufferRules(Query query) {
    const unsigned needed = query(nullptr, 0);
    ASSERT_GT(needed, 1u);
    std::string buffer(needed + 1, 'x');
    EXPECT_EQ(query(buffer.data(), needed), needed - 1);
    EXPECT_EQ(buffer[needed - 1], '\0');
    EXPECT_EQ(std::strlen(buffer.c_str()), needed - 1);
    buffer.assign(needed + 1, 'x');
    EXPECT_EQ(query(buffer.data(), needed - 1), needed);
    EXPECT_EQ(buffer, std::string(needed + 1, 'x'));
}

using Directories = ScratchDir;

TEST_F(Directories, CurrentDirectoryIsTheProcesssOwn) {
    ExpectBufferRules([](char* b, unsigned n) { return GetCurrentDirectoryA(n, b); });
    char path[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, path);
    const std::string name = dir().filename().string();
    ASSERT_GT(n, name.size());
    EXPECT_EQ(std::string(path + n - name.size()), name);
    // Joined with a backslash, as the program builds paths, it names entries inside.
    write_file("nalvo_120.exe", 3);
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA((std::string(path) + "\\nalvo_120.exe").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "nalvo_120.exe");
    FindClose(search);
}

TEST_F(Directories, WindowsDirectoryExists) {
    ExpectBufferRules([](char* b, unsigned n) { return GetWindowsDirectoryA(b, n); });
    char path[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(path, MAX_PATH), 0u);
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(path, &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << path;
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindClose(search);
}

} // namespace
