// shell_link_api_test.cpp: the shell link class and its two interfaces, as the program uses them.
// Only the Windows API: the same tests run against the platform's object under Wine.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// COM entered for one test and left after it, and new link objects.
class ShellLink : public testing::Test {
  protected:
    // CoInitialize answers S_FALSE when the thread has already entered COM. SUCCEEDED accepts that
    // too, and such a call still needs the matching CoUninitialize in TearDown.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL))); }
    void TearDown() override { CoUninitialize(); }

    // The caller owns the one reference returned and must release it before TearDown leaves COM. A
    // failed creation is recorded without ending the test, so each test asserts that the pointer
    // is not null before using it.
    IShellLinkA* NewLink() {
        IShellLinkA* link = NULL;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   (void**)&link),
                  S_OK);
        return link;
    }
};

// A path for IPersistFile, widened as the program widens it.
struct Wide {
    // The length -1 converts the text up to and including its terminating zero, so the path has to
    // fit in MAX_PATH units with that zero counted.
    explicit Wide(const char* text) { MultiByteToWideChar(CP_ACP, 0, text, -1, units, MAX_PATH); }
    WCHAR units[MAX_PATH];
};

// A file that cannot be opened reads as empty, which the missing folder test relies on. Binary
// mode keeps Windows from translating line ends inside the link's bytes.
std::string ReadFile(const char* path) {
    std::string bytes;
    FILE* f = fopen(path, "rb");
    if (f == NULL) {
        return bytes;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
    }
    fclose(f);
    return bytes;
}

// Reads four bytes, lowest first, starting from the highest: 4C 00 00 00 gives 0x4C. The cast
// stops a byte such as 0xC0 from being sign-extended over the upper bits. The caller makes sure
// that at + 3 lies inside the string.
unsigned U32(const std::string& bytes, size_t at) {
    unsigned v = 0;
    for (int i = 3; i >= 0; i--) {
        v = (v << 8) | (unsigned char)bytes[at + i];
    }
    return v;
}

TEST_F(ShellLink, BothInterfacesAreOneObject) {
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    IPersistFile* file = NULL;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, (void**)&file), S_OK);
    IUnknown* a = NULL;
    IUnknown* b = NULL;
    ASSERT_EQ(link->QueryInterface(IID_IUnknown, (void**)&a), S_OK);
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, (void**)&b), S_OK);
    // COM identity: asking any interface of an object for IUnknown must give the same pointer.
    EXPECT_EQ(a, b);
    IShellLinkA* back = NULL;
    ASSERT_EQ(file->QueryInterface(IID_IShellLinkA, (void**)&back), S_OK);
    EXPECT_EQ(back, link);
    CLSID id;
    ASSERT_EQ(file->GetClassID(&id), S_OK);
    EXPECT_EQ(memcmp(&id, &CLSID_ShellLink, sizeof id), 0);
    // Five references are held here: the one from creation and four from QueryInterface. These
    // four go first, so that the release of link is the one that reaches zero.
    back->Release();
    a->Release();
    b->Release();
    file->Release();
    // The last reference takes the object.
    EXPECT_EQ(link->Release(), 0u);
}

TEST_F(ShellLink, WhatIsSetIsWhatIsRead) {
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    const char target[] = "C:\\プログラム\\nalvo_120.exe";
    ASSERT_TRUE(SUCCEEDED(link->SetPath(target)));
    ASSERT_TRUE(SUCCEEDED(link->SetDescription("")));
    ASSERT_TRUE(SUCCEEDED(link->SetWorkingDirectory("C:\\プログラム")));
    ASSERT_TRUE(SUCCEEDED(link->SetArguments("")));
    ASSERT_TRUE(SUCCEEDED(link->SetIconLocation(target, 0)));
    char text[MAX_PATH];
    EXPECT_TRUE(SUCCEEDED(link->GetPath(text, MAX_PATH, NULL, 0)));
    EXPECT_STREQ(text, target);
    EXPECT_EQ(link->GetWorkingDirectory(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "C:\\プログラム");
    // The buffer still holds the working directory, so an empty result shows that the call wrote
    // the terminator.
    EXPECT_EQ(link->GetDescription(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(link->GetArguments(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "");
    // Starts at a value other than the expected 0, so the check proves that the call stored the
    // index.
    int index = -1;
    EXPECT_EQ(link->GetIconLocation(text, MAX_PATH, &index), S_OK);
    EXPECT_STREQ(text, target);
    EXPECT_EQ(index, 0);
    link->Release();
}

TEST_F(ShellLink, SaveWritesTheHeaderAndASecondSaveReplacesTheFile) {
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    IPersistFile* file = NULL;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, (void**)&file), S_OK);
    // The test program itself: a target that exists.
    char target[MAX_PATH];
    char folder[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(NULL, target, MAX_PATH), 0u);
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, folder), 0u);
    ASSERT_TRUE(SUCCEEDED(link->SetPath(target)));
    ASSERT_TRUE(SUCCEEDED(link->SetWorkingDirectory(folder)));
    ASSERT_TRUE(SUCCEEDED(link->SetIconLocation(target, 0)));
    // The temporary Wide lives until the end of the full expression, so its units stay valid
    // throughout Save.
    EXPECT_EQ(file->Save(Wide("com_test_save.lnk").units, TRUE), S_OK);
    std::string first = ReadFile("com_test_save.lnk");
    // 76 is 0x4C, the size of the fixed header. This ends the test on a shorter file, before the
    // reads below, the furthest of which ends at byte 64.
    ASSERT_GE(first.size(), 76u);
    EXPECT_EQ(U32(first, 0), 0x4Cu);
    // The shell link class, as the format stores it.
    EXPECT_EQ(first.substr(4, 16),
              std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
    EXPECT_EQ(U32(first, 0x38), 0u); // icon index
    EXPECT_EQ(U32(first, 0x3C), (unsigned)SW_SHOWNORMAL);
    // Link info, working directory, icon location and UTF-16 strings; no name or arguments.
    const unsigned flags = U32(first, 0x14);
    // The mask 0xF6 leaves out 0x01 (item ID list) and 0x08 (relative path), which may be set or
    // not. The expected sum is 0xD2, so 0x04 (name) and 0x20 (arguments) must be clear.
    EXPECT_EQ(flags & 0xF6u, 0x02u | 0x10u | 0x40u | 0x80u);

    // The first file is still there, so the next Save has to overwrite it. The arguments set bit
    // 0x20, which was clear before, and so tell the two files apart.
    ASSERT_TRUE(SUCCEEDED(link->SetArguments("--again")));
    EXPECT_EQ(file->Save(Wide("com_test_save.lnk").units, TRUE), S_OK);
    std::string second = ReadFile("com_test_save.lnk");
    EXPECT_NE(second, first);
    EXPECT_EQ(U32(second, 0x14) & 0x20u, 0x20u);
    remove("com_test_save.lnk");
    file->Release();
    link->Release();
}

TEST_F(ShellLink, SaveIntoAMissingFolderFailsAndWritesNothing) {
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    IPersistFile* file = NULL;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, (void**)&file), S_OK);
    ASSERT_TRUE(SUCCEEDED(link->SetPath("C:\\nalvo\\nalvo_120.exe")));
    EXPECT_TRUE(FAILED(file->Save(Wide("com_test_missing\\Nalvo.lnk").units, TRUE)));
    EXPECT_TRUE(ReadFile("com_test_missing\\Nalvo.lnk").empty());
    file->Release();
    link->Release();
}

} // namespace
