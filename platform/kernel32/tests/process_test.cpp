// process_test.cpp: the module, the command line, the directories and the tick counter, as any
// process sees them.
#include <windows.h>

#include "scratch_dir.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

TEST(Module, InstanceFitsIn32Bits) {
    const HMODULE module = GetModuleHandleA(nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(module), 0xFFFFFFFFu);
    EXPECT_EQ(GetModuleHandleA(nullptr), module);
}

TEST(Module, FileNameIsThisExecutable) {
    char path[1024];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::strlen(path), n);
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(path, &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << path;
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(std::strstr(path, data.cFileName), nullptr);
    FindClose(search);
    // Too short: cut to the size with its NUL, and the size returned.
    char shortBuffer[5];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, shortBuffer, sizeof shortBuffer), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(shortBuffer), std::string(path, 4));
}

TEST(CommandLine, SameTextEveryCall) {
    const LPSTR line = GetCommandLineA();
    ASSERT_NE(line, nullptr);
    EXPECT_NE(std::strstr(line, "kernel32_tests"), nullptr) << line;
    EXPECT_EQ(GetCommandLineA(), line);
}

TEST(TickCount, GoesOnWhileSleeping) {
    const DWORD before = GetTickCount();
    Sleep(30);
    EXPECT_GE(GetTickCount() - before, 1u);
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
