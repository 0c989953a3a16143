// link_reader_test.cpp: shortcuts the layer's shell link object saves, read back by an independent
// reader of the format, lnkinfo (liblnk-utils): what was set is what it reads.
#include <shlobj.h>

#include "core/core_private.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

// A named deleter: a function pointer type would drop pclose's attributes (GCC 14 warns).
struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// lnkinfo's "Name : value" lines, by name.
std::map<std::string, std::string> read_link(const std::string& path, std::string* all) {
    const std::string command = "lnkinfo '" + path + "' 2>&1";
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::map<std::string, std::string> fields;
    if (!pipe) {
        return fields;
    }
    std::array<char, 4096> line{};
    while (fgets(line.data(), static_cast<int>(line.size()), pipe.get()) != nullptr) {
        std::string text(line.data());
        *all += text;
        const std::size_t colon = text.find(": ");
        if (colon == std::string::npos || text[0] != '\t') {
            continue;
        }
        std::string name = text.substr(1, colon - 1);
        name.erase(name.find_last_not_of(" \t") + 1);
        std::string value = text.substr(colon + 2);
        value.erase(value.find_last_not_of("\r\n") + 1);
        fields[name] = value;
    }
    return fields;
}

struct LinkCase {
    const char* name;
    std::string folder; // UTF-8, inside the scratch directory
    std::string description;
    std::string arguments;
};

class LinkReader : public testing::TestWithParam<LinkCase> {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL))); }
    void TearDown() override { CoUninitialize(); }
    const test_support::TempDir scratch_{"nalvo-shell32"};
    const std::string& dir_ = scratch_.path();
};

TEST_P(LinkReader, ReadsWhatWasSet) {
    const LinkCase& c = GetParam();
    const std::string folder = dir_ + "/" + c.folder;
    const std::string target = folder + "/nalvo_120";
    std::filesystem::create_directories(folder);
    {
        std::FILE* f = std::fopen(target.c_str(), "w");
        std::fputs("program", f);
        std::fclose(f);
    }

    // The texts as the program holds them: code page 932.
    const std::string target932 = core::name_to_cp932(target);
    const std::string folder932 = core::name_to_cp932(folder);
    IShellLinkA* link = NULL;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               (void**)&link),
              S_OK);
    IPersistFile* file = NULL;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, (void**)&file), S_OK);
    EXPECT_EQ(link->SetPath(target932.c_str()), S_OK);
    EXPECT_EQ(link->SetDescription(core::utf8_to_cp932(c.description).c_str()), S_OK);
    EXPECT_EQ(link->SetWorkingDirectory(folder932.c_str()), S_OK);
    EXPECT_EQ(link->SetArguments(core::utf8_to_cp932(c.arguments).c_str()), S_OK);
    EXPECT_EQ(link->SetIconLocation(target932.c_str(), 0), S_OK);
    const std::u16string wide = core::cp932_to_utf16(folder932 + "\\Nalvo.lnk");
    EXPECT_EQ(file->Save(reinterpret_cast<LPCOLESTR>(wide.c_str()), TRUE), S_OK);
    file->Release();
    link->Release();

    std::string all;
    auto fields = read_link(folder + "/Nalvo.lnk", &all);
    EXPECT_EQ(fields["Local path"], target) << all;
    EXPECT_EQ(fields["Working directory"], folder) << all;
    EXPECT_EQ(fields["Icon location"], target) << all;
    EXPECT_EQ(fields["Icon index"], "0") << all;
    EXPECT_EQ(fields["File size"], "7 bytes") << all;
    EXPECT_EQ(fields.count("Description") ? fields["Description"] : "", c.description) << all;
    EXPECT_EQ(fields.count("Command line arguments") ? fields["Command line arguments"] : "",
              c.arguments)
        << all;
}

INSTANTIATE_TEST_SUITE_P(
    Shortcuts, LinkReader,
    testing::Values(LinkCase{"plain", "prog", "", ""},
                    LinkCase{"blank_and_japanese", U8(u8"my 音楽"), U8(u8"説明"), "--x \"a b\""},
                    // ü and ß are not in code page 932: the program holds user-defined codes for
                    // them, and the shortcut still names the real characters.
                    LinkCase{"outside_the_code_page", U8(u8"Grüße"), "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
