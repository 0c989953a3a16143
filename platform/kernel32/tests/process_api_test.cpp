// process_api_test.cpp: the module, the command line and the tick counter, as any process sees
// them.
#include <windows.h>

#include <gtest/gtest.h>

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
    // Too short: the path cut to the buffer, and the buffer's size returned.
    char shortBuffer[5];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, shortBuffer, sizeof shortBuffer), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(shortBuffer, 4), std::string(path, 4));
}

TEST(CommandLine, SameTextEveryCall) {
    const LPSTR line = GetCommandLineA();
    ASSERT_NE(line, nullptr);
    EXPECT_NE(std::strstr(line, "kernel32"), nullptr) << line;
    EXPECT_EQ(GetCommandLineA(), line);
}

// Wine's counter is a page that its server moves on now and then, which a short sleep can outlast
// on a busy machine; so the thread sleeps until the counter has moved, within a generous bound.
TEST(TickCount, GoesOnWhileSleeping) {
    const DWORD before = GetTickCount();
    DWORD moved = 0;
    for (int slept = 0; moved == 0 && slept < 10000; slept += 30) {
        Sleep(30);
        moved = GetTickCount() - before;
    }
    EXPECT_GE(moved, 1u);
}

} // namespace
