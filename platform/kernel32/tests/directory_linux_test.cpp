// directory_linux_test.cpp: where the layer keeps the Windows directory, how it makes it, and a
// current directory whose name the code page cannot write. Linux only: it sets the environment.
#include <windows.h>

#include "core/core_private.h"
#include "scoped_env.h"
#include "scratch_dir.h"

#include <filesystem>
#include <string>

namespace {

// Points HOME and XDG_DATA_HOME into a scratch directory and checks which Windows directory the
// layer reports and creates there. The environment has to be set before the query, since the
// answer follows it from call to call. A last test enters a directory with a foreign name and
// checks that the reported path still leads back to it.
std::string utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

class WindowsDirectory : public test_support::ScratchDirTest {
  protected:
    static std::string windows_directory() {
        char path[MAX_PATH];
        const UINT n = GetWindowsDirectoryA(path, MAX_PATH);
        return std::string(path, n);
    }

    // The initialiser can call dir() because the base class is constructed before the members.
    test_support::ScopedEnv home_{"HOME", (dir() / "home").c_str()};
    // Null leaves the variable unset, so a test starts on the HOME fallback until it calls set.
    test_support::ScopedEnv data_home_{"XDG_DATA_HOME", nullptr};
};

// As on the platform today, the user's Send To folder is not in the Windows directory.
TEST_F(WindowsDirectory, UnderXdgDataHomeWithoutASendToFolder) {
    const std::string data = (dir() / "data").string();
    data_home_.set(data.c_str());
    EXPECT_EQ(windows_directory(), data + "/nalvo-platform/windows");
    // The query itself creates the folder, so this check must come after it.
    EXPECT_TRUE(std::filesystem::is_directory(data + "/nalvo-platform/windows"));
    EXPECT_FALSE(std::filesystem::exists(data + "/nalvo-platform/windows/SendTo"));
}

TEST_F(WindowsDirectory, UnderHomeWhenXdgDataHomeIsUnsetOrRelative) {
    const std::string expected = (dir() / "home/.local/share/nalvo-platform/windows").string();
    data_home_.set(nullptr);
    EXPECT_EQ(windows_directory(), expected);
    // data_home accepts only a value that starts with a slash, so this one must give the HOME path
    // and leave no "relative" folder behind.
    data_home_.set("relative/data");
    EXPECT_EQ(windows_directory(), expected);
    EXPECT_FALSE(std::filesystem::exists(dir() / "relative"));
    EXPECT_TRUE(std::filesystem::is_directory(expected));
}

TEST_F(WindowsDirectory, WhatTheUserKeepsThereIsLeftAlone) {
    data_home_.set((dir() / "data").c_str());
    const std::string windows = windows_directory();
    // create_directory makes a single level, so it relies on the first query having made the
    // parent. The second query must then accept the existing folder and keep its contents.
    std::filesystem::create_directory(windows + "/SendTo");
    EXPECT_EQ(windows_directory(), windows);
    EXPECT_TRUE(std::filesystem::is_directory(windows + "/SendTo"));
}

TEST_F(WindowsDirectory, ForeignCharactersInItsPath) {
    const std::string data = (dir() / utf8(u8"dätä \"x\"")).string();
    data_home_.set(data.c_str());
    const std::string windows = windows_directory();
    // The folder name holds double quotes, but the reported path must carry them as other codes.
    // path_to_fs then restores them and turns the appended backslash into a slash.
    EXPECT_EQ(windows.find('"'), std::string::npos);
    EXPECT_EQ(core::path_to_fs(windows + "\\SendTo"), data + "/nalvo-platform/windows/SendTo");
}

using CurrentDirectory = test_support::ScratchDirTest;

TEST_F(CurrentDirectory, ForeignNameConvertsBackToTheSameDirectory) {
    // The backslash here is part of the name, which Linux allows, so it must not come back as a
    // separator.
    const std::filesystem::path inner = dir() / utf8(u8"Mus\u00EFk \u301C\\x");
    std::filesystem::create_directory(inner);
    std::filesystem::current_path(inner);
    // The relative name lands in the new directory only because current_path has already switched
    // to it.
    write_file("a.mid", 4);
    char path[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(core::path_to_fs(path), inner.string());
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA((std::string(path) + "\\a.mid").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 4u);
    FindClose(search);
}

} // namespace
