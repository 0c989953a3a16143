// sendto_test.cpp: the first-run offer and the Send To shortcut, on the real shell link object and
// Send To folder of the layer, in a data folder of the test's own.
#include "harness.h"

#include <shlobj.h>

#include "scoped_env.h"
#include "sendto.h"
#include "temp_dir.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string kNotice = U8(u8"再生するにはファイルをドロップまたは「送る」を利用して下さい。");
const std::string kQuestion = U8(u8"このソフトを「送る」に追加しますか？");
const std::string kAdded = U8(u8"追加しました。");
const std::string kNotAdded = U8(u8"「送る」に追加できませんでした。");

class SendTo : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        SetDataHome(dir_ + "/data");
    }

    void SetDataHome(const std::string& data) {
        data_ = data;
        data_home_.set(data.c_str());
    }

    std::string SendToFolder() const { return data_ + "/nalvo-platform/profile/SendTo"; }
    std::string Link() const { return SendToFolder() + "/Nalvo.lnk"; }
    std::string Entry() const { return data_ + "/applications/nalvo.desktop"; }

    // The offer as the start-up runs it, the boxes answered as the test scripted.
    void Offer(std::initializer_list<int> answers) {
        CreatePlayer();
        desk->box_answers.assign(answers.begin(), answers.end());
        OfferSendToShortcut();
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : desk->boxes) {
            EXPECT_EQ(box.owner, PlayerState.window);
            EXPECT_EQ(box.caption, "Nalvo");
            texts.push_back(box.text);
        }
        return texts;
    }

    const test_support::TempDir scratch_{"nalvo-sendto"};
    const std::string& dir_ = scratch_.path();
    std::string data_;
    test_support::ScopedEnv data_home_{"XDG_DATA_HOME", nullptr};
};

TEST_F(SendTo, NoWritesNothingAndShowsNoThirdBox) {
    Offer({IDOK, IDNO});
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kNotice, kQuestion}));
    EXPECT_EQ(desk->boxes[0].type, (UINT)MB_OK);
    EXPECT_EQ(desk->boxes[1].type, (UINT)MB_YESNO);
    EXPECT_EQ(Count({"ole32"}), 0u);
    EXPECT_FALSE(std::filesystem::exists(Link()));
    EXPECT_FALSE(std::filesystem::exists(Entry()));
}

TEST_F(SendTo, YesWritesTheShortcutWithBalancedComAndSaysSo) {
    Offer({IDOK, IDYES});
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kNotice, kQuestion, kAdded}));
    EXPECT_EQ(desk->boxes[2].type, (UINT)MB_OK);
    EXPECT_TRUE(std::filesystem::is_regular_file(Link()));
    EXPECT_TRUE(std::filesystem::is_regular_file(Entry()));
    // The target is the running program itself, not a name in the current directory.
    const std::string self = core::program_path();
    const size_t set_path = Find({"shell32", "IShellLinkA::SetPath"});
    ASSERT_NE(set_path, std::string::npos);
    EXPECT_EQ(calls[set_path].args.at(0).kind, V::Kind::Hex);
    EXPECT_EQ(calls[set_path].args.at(1), V::text(self));
    const std::string folder = self.substr(0, self.rfind('/'));
    const size_t set_folder = Find({"shell32", "IShellLinkA::SetWorkingDirectory"});
    ASSERT_NE(set_folder, std::string::npos);
    EXPECT_EQ(calls[set_folder].args.back(), V::text(folder));
    // COM: entered once, one object, both interfaces released before it is left.
    std::vector<core::TraceRecord> com;
    for (const core::TraceRecord& call : Calls({{"ole32"}})) {
        if (call.call.starts_with("Co")) {
            com.push_back(call);
        }
    }
    EXPECT_EQ(com, (std::vector<core::TraceRecord>{
                       {"ole32", "CoInitialize", {V::null()}, V::hex(0)},
                       Calls({{"ole32", "CoCreateInstance"}}).at(0),
                       {"ole32", "CoUninitialize", {}, V::none()},
                   }));
    const test_support::CallPattern release{"shell32", "IUnknown::Release"};
    EXPECT_EQ(Count(release), 2u);
    EXPECT_LT(Find({"shell32", "IPersistFile::Save"}), Find(release));
    EXPECT_LT(Find(release), Find({"ole32", "CoUninitialize"}));
    EXPECT_EQ(calls.at(Find(release, Find(release) + 1)).result, V::num(0));
}

TEST_F(SendTo, SecondYesOverwritesTheSameFiles) {
    Offer({IDOK, IDYES});
    ASSERT_TRUE(std::filesystem::exists(Link()));
    std::ofstream(Link()) << "old";
    std::ofstream(Entry()) << "old";
    desk->boxes.clear();
    desk->box_answers = {IDOK, IDYES};
    OfferSendToShortcut();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kNotice, kQuestion, kAdded}));
    EXPECT_GT(std::filesystem::file_size(Link()), 76u);
    EXPECT_GT(std::filesystem::file_size(Entry()), 100u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(SendToFolder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SendTo, AFileInPlaceOfTheFolderGivesTheFailureBoxAndWritesNothing) {
    std::filesystem::create_directories(data_ + "/nalvo-platform/profile");
    std::ofstream(SendToFolder()) << "not a folder";
    Offer({IDOK, IDYES});
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kNotice, kQuestion, kNotAdded}));
    // The Windows directory has no SendTo folder either, and the program makes none.
    EXPECT_FALSE(std::filesystem::exists(data_ + "/nalvo-platform/windows/SendTo"));
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_EQ(Count({"ole32", "CoInitialize"}), Count({"ole32", "CoUninitialize"}));
}

TEST_F(SendTo, AFolderTheUserRemovedIsNotMadeAgain) {
    Offer({IDOK, IDYES});
    std::filesystem::remove_all(SendToFolder());
    std::filesystem::remove(Entry());
    desk->boxes.clear();
    desk->box_answers = {IDOK, IDYES};
    OfferSendToShortcut();
    EXPECT_EQ(desk->boxes.back().text, kNotAdded);
    EXPECT_FALSE(std::filesystem::exists(SendToFolder()));
    EXPECT_FALSE(std::filesystem::exists(Entry()));
}

// A link path the wide buffer (MAX_PATH units) can't hold is a failed write, not a cut path.
TEST_F(SendTo, ALinkPathTooLongForItsBufferIsAFailedWrite) {
    std::string data = dir_;
    while (data.size() < 300) {
        data += "/" + std::string(60, 'd');
    }
    SetDataHome(data);
    EXPECT_FALSE(InstallSendToShortcut());
    EXPECT_EQ(Count({"ole32"}), 0u);
    EXPECT_FALSE(std::filesystem::exists(data + "/applications"));
}

TEST_F(SendTo, AnApartmentEnteredBeforeIsLeftAsItWas) {
    ASSERT_EQ(CoInitialize(NULL), S_OK);
    CreatePlayer();
    EXPECT_TRUE(InstallSendToShortcut());
    IShellLinkA* link = NULL;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               (void**)&link),
              S_OK);
    if (link != NULL) {
        link->Release();
    }
    CoUninitialize();
}

// The shortcut's start-in folder: the program's path without its file name. A root keeps its
// separator, so that a program at a drive's root starts in that root, not in the drive's current
// folder.
struct FolderCase {
    const char* name;
    const char* path;
    const char* folder;
};

const FolderCase kFolders[] = {
    {"windows_folder", "C:\\Programs\\nalvo_120.exe", "C:\\Programs"},
    {"drive_root", "C:\\player.exe", "C:\\"},
    {"drive_root_slash", "D:/player.exe", "D:/"},
    {"root_of_the_current_drive", "\\player.exe", "\\"},
    {"linux_folder", "/opt/nalvo/nalvo_120", "/opt/nalvo"},
    {"linux_root", "/nalvo_120", "/"},
    {"no_folder", "nalvo_120.exe", "nalvo_120.exe"},
    // 0x95 0x5C is a double-byte character whose second byte is a backslash: no separator.
    {"double_byte_folder", "C:\\\x95\x5C\\nalvo_120.exe", "C:\\\x95\x5C"},
    {"double_byte_name_at_root", "C:\\\x95\x5C.exe", "C:\\"},
};

class StartIn : public testing::TestWithParam<FolderCase> {};

TEST_P(StartIn, IsTheProgramsFolder) {
    std::string path = GetParam().path;
    RemoveFileName(path.data());
    EXPECT_STREQ(path.c_str(), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(SendTo, StartIn, testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
