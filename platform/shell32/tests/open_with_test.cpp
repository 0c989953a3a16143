// open_with_test.cpp: the user's Send To folder (SHGetFolderPathA) and the desktop entry that
// publishes a shortcut saved there, checked by the desktop's own tools: GLib reads the Exec line
// back to the same program path, desktop-file-validate accepts the entry, ImageMagick reads the
// icon, gio lists the entry for a type without changing the type's default application and
// launches it; and a Send To whose writes fail, which leaves none of its files.
#include <shlobj.h>

#include "core/core_private.h"
#include "kernel32/kernel32_private.h"
#include "shell32/shell32_private.h"

#include "scoped_env.h"
#include "temp_dir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A named deleter: a function pointer type would drop pclose's attributes (GCC 14 warns).
struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// What a command writes to its standard output, and its exit status.
std::string Output(const std::string& command, int* status = nullptr) {
    std::unique_ptr<FILE, PipeCloser> pipe(popen((command + " 2>&1").c_str(), "r"));
    std::string out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while (pipe && (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        out.append(buffer.data(), n);
    }
    const int result = pipe ? pclose(pipe.release()) : -1;
    if (status != nullptr) {
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    return out;
}

class Folders : public testing::Test {
  protected:
    std::string SendTo() const { return data_ + "/nalvo-platform/profile/SendTo"; }

    const test_support::TempDir scratch_{"nalvo-shell32"};
    const std::string& dir_ = scratch_.path();
    const std::string data_ = dir_ + "/data";
    test_support::ScopedEnv data_home_{"XDG_DATA_HOME", data_.c_str()};
};

TEST_F(Folders, SendToIsMadeWithTheProfileAndLeftAsTheUserKeepsIt) {
    char path[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(NULL, CSIDL_SENDTO, NULL, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_EQ(core::path_to_fs(path), SendTo());
    EXPECT_TRUE(std::filesystem::is_directory(SendTo()));
    // Removed by the user, it stays removed: the ANSI call's answer is E_FAIL.
    std::filesystem::remove(SendTo());
    EXPECT_EQ(SHGetFolderPathA(NULL, CSIDL_SENDTO, NULL, SHGFP_TYPE_CURRENT, path), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(SendTo()));
    // A file in its place is no folder either; asked to, the call makes the folder.
    std::ofstream(SendTo()) << "x";
    EXPECT_EQ(SHGetFolderPathA(NULL, CSIDL_SENDTO, NULL, SHGFP_TYPE_CURRENT, path), E_FAIL);
    std::filesystem::remove(SendTo());
    EXPECT_EQ(SHGetFolderPathA(NULL, CSIDL_SENDTO | CSIDL_FLAG_CREATE, NULL, 0, path), S_OK);
    EXPECT_TRUE(std::filesystem::is_directory(SendTo()));
    // A folder the layer has no answer for.
    EXPECT_EQ(SHGetFolderPathA(NULL, 0x0005, NULL, 0, path), E_INVALIDARG);
}

TEST_F(Folders, APathLongerThanMaxPathIsRefused) {
    std::string data = dir_;
    while (data.size() < MAX_PATH) {
        data += "/" + std::string(50, 'x');
    }
    data_home_.set(data.c_str());
    char path[MAX_PATH] = "unchanged";
    EXPECT_TRUE(FAILED(SHGetFolderPathA(NULL, CSIDL_SENDTO, NULL, 0, path)));
    EXPECT_STREQ(path, "");
}

// The program path as GLib reads it back from an Exec line: the key file's escapes, the field
// codes, then the quoting.
std::string ProgramOfExec(const std::string& exec) {
    const std::string text = "[Desktop Entry]\nExec=" + exec + "\n";
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        return "(not a key file)";
    }
    g_autofree char* value = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    std::string expanded;
    for (const char* p = value; *p != '\0'; p++) {
        if (p[0] == '%' && p[1] == '%') {
            p++;
        }
        expanded += *p;
    }
    int argc = 0;
    g_auto(GStrv) argv = nullptr;
    if (!g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr) || argc != 1) {
        return "(not one argument)";
    }
    return argv[0];
}

struct ExecCase {
    const char* name;
    std::string path;
};

class ExecLine : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecLine, ReadsBackAsTheSamePath) {
    std::string exec;
    ASSERT_TRUE(shell32::exec_argument(GetParam().path, &exec));
    EXPECT_EQ(exec.find('\n'), std::string::npos);
    EXPECT_EQ(ProgramOfExec(exec), GetParam().path) << exec;
}

INSTANTIATE_TEST_SUITE_P(
    Shell32, ExecLine,
    testing::Values(ExecCase{"plain", "/usr/bin/nalvo_120"},
                    ExecCase{"blank", "/home/u/my programs/nalvo_120"},
                    ExecCase{"percent", "/home/u/100%/nalvo_120"},
                    ExecCase{"blank_and_percent", "/home/u/a b%c/nalvo_120"},
                    ExecCase{"japanese", U8(u8"/home/u/音楽 ソフト/nalvo_120")},
                    ExecCase{"quotes_and_shell_characters", "/tmp/it's \"$HOME\" `x` & (y);#*?~"},
                    ExecCase{"backslash", "/tmp/back\\slash\\ blank"},
                    ExecCase{"tab_and_line_feed", "/tmp/a\tb\nc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExecArgument, TextThatIsNotUtf8IsRefused) {
    std::string exec;
    EXPECT_FALSE(shell32::exec_argument("/tmp/\xff\xfe/nalvo_120", &exec));
}

TEST(DesktopId, IsTheNameInLowerCase) {
    EXPECT_EQ(shell32::desktop_id("Nalvo"), "nalvo");
    EXPECT_EQ(shell32::desktop_id(U8(u8"My Player 2.0")), "my-player-2.0");
}

class Publication : public Folders {
  protected:
    // The shortcut the program saves, its target and icon this test program.
    shell32::Shortcut Nalvo() const {
        shell32::Shortcut s;
        s.name = "Nalvo";
        s.target = core::program_path();
        s.icon_file = s.target;
        return s;
    }
    std::string Entry() const { return data_ + "/applications/nalvo.desktop"; }
    std::string Icon() const { return data_ + "/icons/hicolor/32x32/apps/nalvo.png"; }
};

TEST_F(Publication, EntryIsValidAndTheIconIsThe32PixelAppIcon) {
    ASSERT_TRUE(shell32::publish_shortcut(Nalvo()));
    int status = -1;
    const std::string report = Output("desktop-file-validate '" + Entry() + "'", &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "");
    // ImageMagick 7 adds the number of channels after their names ("srgba 4.0").
    const std::string format = Output("identify -format '%m %wx%h %[channels]' '" + Icon() + "'");
    EXPECT_TRUE(std::regex_match(format, std::regex("PNG 32x32 srgba( [0-9.]+)?"))) << format;

    g_autoptr(GKeyFile) file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, Entry().c_str(), G_KEY_FILE_NONE, nullptr));
    g_autofree char* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    EXPECT_EQ(std::string(exec), Nalvo().target + " %f");
    g_autofree char* icon = g_key_file_get_string(file, "Desktop Entry", "Icon", nullptr);
    EXPECT_STREQ(icon, "nalvo");
    g_autofree char* types = g_key_file_get_string(file, "Desktop Entry", "MimeType", nullptr);
    EXPECT_NE(std::string(types).find("audio/midi;"), std::string::npos);
}

TEST_F(Publication, AnotherIconFileGetsNoPicture) {
    shell32::Shortcut s = Nalvo();
    s.icon_file = "/usr/bin/env";
    ASSERT_TRUE(shell32::publish_shortcut(s));
    EXPECT_TRUE(std::filesystem::exists(Entry()));
    EXPECT_FALSE(std::filesystem::exists(Icon()));
}

TEST_F(Publication, AnApplicationsFolderThatCannotBeMadeFailsThePublication) {
    std::filesystem::create_directories(data_);
    std::ofstream(data_ + "/applications") << "x";
    EXPECT_FALSE(shell32::publish_shortcut(Nalvo()));
}

// The applications gio registers for a type, as a file manager asks: the default line, then the
// registered entries.
struct GioTypes {
    std::string default_line;
    std::vector<std::string> registered;
};

GioTypes ReadGio(const std::string& env, const char* type) {
    const std::string text = Output(env + "gio mime " + type);
    GioTypes gio;
    gio.default_line = text.substr(0, text.find('\n'));
    const std::size_t at = text.find("Registered applications:\n");
    if (at != std::string::npos) {
        for (std::size_t p = text.find('\n', at) + 1; p < text.size() && text[p] == '\t';) {
            const std::size_t end = text.find('\n', p);
            gio.registered.push_back(text.substr(p + 1, end - p - 1));
            p = end + 1;
        }
    }
    return gio;
}

// The entry is offered for each type, once although a packaged entry of the same name is there
// too, and the default applications the user chose stay what they were.
TEST_F(Publication, GioOffersItOnceAndKeepsTheDefaults) {
    const std::string system = dir_ + "/system/applications";
    std::filesystem::create_directories(system);
    const std::string program = Nalvo().target;
    std::ofstream(system + "/nalvo.desktop")
        << "[Desktop Entry]\nType=Application\nName=Nalvo (packaged)\nExec=" << program
        << " %f\nMimeType=audio/midi;\n";
    std::ofstream(system + "/other-player.desktop")
        << "[Desktop Entry]\nType=Application\nName=Other\nExec=" << program
        << " --other %f\nMimeType=audio/midi;audio/x-wav;\n";
    int status = -1;
    Output("update-desktop-database '" + system + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string config = dir_ + "/config";
    std::filesystem::create_directories(config);
    std::ofstream(config + "/mimeapps.list") << "[Default Applications]\n"
                                                "audio/midi=other-player.desktop\n"
                                                "audio/x-wav=other-player.desktop\n";
    const std::string env = "XDG_DATA_HOME='" + data_ + "' XDG_DATA_DIRS='" + dir_ +
                            "/system:/usr/share' XDG_CONFIG_HOME='" + config +
                            "' XDG_CONFIG_DIRS='" + config + "' ";
    const GioTypes midi_before = ReadGio(env, "audio/midi");
    const GioTypes wav_before = ReadGio(env, "audio/x-wav");
    ASSERT_TRUE(shell32::publish_shortcut(Nalvo()));
    ASSERT_TRUE(shell32::publish_shortcut(Nalvo())); // a second Yes changes nothing more
    for (auto [type, before] :
         {std::pair{"audio/midi", midi_before}, std::pair{"audio/x-wav", wav_before}}) {
        const GioTypes after = ReadGio(env, type);
        EXPECT_EQ(after.default_line, before.default_line) << type;
        EXPECT_NE(after.default_line.find("other-player.desktop"), std::string::npos) << type;
        EXPECT_EQ(std::count(after.registered.begin(), after.registered.end(), "nalvo.desktop"), 1)
            << type;
        EXPECT_EQ(
            std::count(after.registered.begin(), after.registered.end(), "other-player.desktop"), 1)
            << type;
    }
}

// The environment gio reads the user's entries from.
std::string GioEnv(const std::string& data) {
    return "XDG_DATA_HOME='" + data + "' XDG_DATA_DIRS=/usr/share ";
}

// Waits up to five seconds for a file to hold `lines` lines, and reads it.
std::string ReadLines(const std::string& path, int lines) {
    std::string text;
    for (int i = 0; i < 100 && std::count(text.begin(), text.end(), '\n') < lines; i++) {
        g_usleep(50000);
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

// A program in a folder whose name holds "%": GLib loads the entry (else gio says "Unable to load
// application information") and starts the program itself with the one file.
TEST_F(Publication, GioLaunchesAProgramWhoseFolderHoldsPercent) {
    for (const char* folder : {"plain", "100%", "100%f %u", "a%%b", "%F%i%c%k", "it's 5% \"$x\""}) {
        const std::string dir = dir_ + "/" + folder;
        std::filesystem::create_directories(dir);
        const std::string program = dir + "/nalvo_120";
        const std::string started = dir_ + "/started";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >'" << started << "'\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        shell32::Shortcut s = Nalvo();
        s.target = program;
        ASSERT_TRUE(shell32::publish_shortcut(s)) << folder;
        int status = -1;
        const std::string report = Output("desktop-file-validate '" + Entry() + "'", &status);
        EXPECT_EQ(status, 0) << folder << ": " << report;
        std::filesystem::remove(started);
        const std::string song = dir_ + "/a b%f.mid";
        const std::string launched =
            Output(GioEnv(data_) + "gio launch '" + Entry() + "' '" + song + "'", &status);
        EXPECT_EQ(status, 0) << folder << ": " << launched;
        EXPECT_EQ(ReadLines(started, 2), program + "\n" + song + "\n") << folder;
    }
}

// The regular files under a folder, by their paths inside it, with what they hold.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path().string().substr(folder.size())].assign(
                    std::istreambuf_iterator<char>(in), {});
            }
        }
    }
    return files;
}

// The program's Send To: the shortcut to this test program saved into the Send To folder.
HRESULT SaveSendToShortcut(const std::string& send_to) {
    EXPECT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    IShellLinkA* link = NULL;
    IPersistFile* file = NULL;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  (void**)&link);
    if (SUCCEEDED(hr)) {
        hr = link->QueryInterface(IID_IPersistFile, (void**)&file);
    }
    if (SUCCEEDED(hr)) {
        const std::string program = core::program_path();
        link->SetPath(program.c_str());
        link->SetIconLocation(program.c_str(), 0);
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, (send_to + "/Nalvo.lnk").c_str(), -1, wide, MAX_PATH);
        hr = file->Save(wide, TRUE);
        file->Release();
    }
    if (link != NULL) {
        link->Release();
    }
    CoUninitialize();
    return hr;
}

// A Send To whose writes run out of room part way (each file may grow only so far), beside the
// entries of other programs: either every file is written and the save succeeds, or it fails
// and the files are what they were before.
TEST_F(Publication, ASendToThatFailsLeavesNoneOfItsFiles) {
    const std::set<std::string> published = {
        "/nalvo-platform/profile/SendTo/Nalvo.lnk", "/applications/nalvo.desktop",
        "/applications/mimeinfo.cache", "/icons/hicolor/32x32/apps/nalvo.png"};
    std::string others = "[MIME Cache]\n";
    for (int i = 0; i < 60; i++) {
        others += "audio/x-other-" + std::to_string(i) + "=other-player.desktop;\n";
    }
    signal(SIGXFSZ, SIG_IGN); // a write past the limit fails rather than ending the process
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::vector<rlim_t> rooms;
    for (rlim_t room = 0; room <= 4000; room += 40) {
        rooms.push_back(room);
    }
    rooms.push_back(saved.rlim_cur);
    int failed = 0;
    for (rlim_t room : rooms) {
        std::filesystem::remove_all(data_);
        char send_to[MAX_PATH];
        ASSERT_EQ(SHGetFolderPathA(NULL, CSIDL_SENDTO | CSIDL_FLAG_CREATE, NULL, 0, send_to), S_OK);
        std::filesystem::create_directories(data_ + "/applications");
        std::ofstream(data_ + "/applications/mimeinfo.cache") << others;
        const auto before = FilesUnder(data_);
        rlimit limited = saved;
        limited.rlim_cur = room;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const HRESULT hr = SaveSendToShortcut(send_to);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto after = FilesUnder(data_);
        if (SUCCEEDED(hr)) {
            std::set<std::string> names;
            for (const auto& [name, bytes] : after) {
                names.insert(name);
            }
            EXPECT_EQ(names, published) << "room " << room;
            EXPECT_NE(after.at("/applications/mimeinfo.cache").find("other-player"),
                      std::string::npos);
        } else {
            failed++;
            EXPECT_EQ(after, before) << "room " << room << ", " << std::hex << hr;
        }
    }
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_GE(failed, 3);
    EXPECT_FALSE(FilesUnder(data_).empty()); // unlimited, it succeeds
}

// What an interrupted write left beside each file (its temporary file) goes with the next write;
// another writer's, held locked while it writes, and other files stay.
TEST_F(Publication, TheNextSendToRemovesWhatAnInterruptedOneLeft) {
    char send_to[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(NULL, CSIDL_SENDTO | CSIDL_FLAG_CREATE, NULL, 0, send_to), S_OK);
    const std::string applications = data_ + "/applications";
    const std::string icons = data_ + "/icons/hicolor/32x32/apps";
    std::filesystem::create_directories(applications);
    std::filesystem::create_directories(icons);
    const std::vector<std::string> left = {
        std::string(send_to) + "/Nalvo.lnk.9YJmPK", applications + "/nalvo.desktop.ecKn2Q",
        applications + "/mimeinfo.cache.a1B2c3", icons + "/nalvo.png.Zz9Zz9"};
    const std::vector<std::string> kept = {applications + "/nalvo.desktop.bak",
                                           applications + "/nalvo.desktop.Held01",
                                           applications + "/other.desktop.ecKn2Q"};
    for (const std::string& path : left) {
        std::ofstream(path) << "half";
    }
    for (const std::string& path : kept) {
        std::ofstream(path) << "kept";
    }
    const int held = open(kept[1].c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(SaveSendToShortcut(send_to), S_OK);
    close(held);
    for (const std::string& path : left) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (const std::string& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(Entry()));
}

} // namespace
