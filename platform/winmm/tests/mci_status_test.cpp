// mci_status_test.cpp: mciSendStringA over the scripted media device: the replies, the device
// names, the paths the media device gets, the calls it gets, the trace line and the error texts.
#include "winmm/media_scripted.h"

#include "core/core_private.h"
#include "user32/user32_private.h"

#include "trace_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using winmm::MediaMode;

// Installs the scripted device but opens nothing, so each test states its own opens and can
// prepare the script first.
class MciTest : public ::testing::Test {
  protected:
    void SetUp() override { script_ = &winmm::use_scripted_media(); }
    // The devices are closed while the scripted backend is still installed, then the backend is
    // removed and user32 reset.
    void TearDown() override {
        mciSendStringA("close all", NULL, 0, NULL);
        winmm::set_media_backend(nullptr);
        user32::reset_for_tests();
    }

    // The reply to a command, through the 15-character buffer the program uses.
    std::string Reply(const char* command, MCIERROR expected = 0) {
        char buffer[15];
        // The filler tells an empty reply from none: if the command wrote nothing, Reply would
        // return fifteen x's and not "".
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(mciSendStringA(command, buffer, sizeof buffer, NULL), expected) << command;
        // The length is bounded by the buffer, so a reply left without a terminator can't make the
        // test read past it.
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }

    winmm::ScriptedMedia* script_ = nullptr;
};

// mode is what the stream reports, and failed is whether it broke first. The two are separate so
// that a case can set them against each other.
struct StatusCase {
    const char* name;
    MediaMode mode;
    bool failed; // after a stream error
    const char* item;
    const char* reply;
};

class StatusTest : public MciTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, RepliesWithTheDeviceState) {
    const StatusCase& c = GetParam();
    // The largest 32-bit value has ten digits, so even the longest length fits the reply buffer
    // with its terminator.
    script_->length_ms = 4294967295u;
    script_->position_ms = 250;
    ASSERT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), 0u);
    if (c.failed) {
        script_->fail();
    }
    // Set after the failure, so the case's mode stands whatever fail() did to it. The "failed"
    // case then has a stream that says playing, and its "not ready" must come from the device's
    // own record of the error.
    script_->mode = c.mode;
    EXPECT_EQ(Reply((std::string("status BGM ") + c.item).c_str()), c.reply);
}

const StatusCase kStatusCases[] = {
    {"playing", MediaMode::playing, false, "mode", "playing"},
    {"paused", MediaMode::paused, false, "mode", "paused"},
    {"stopped", MediaMode::stopped, false, "mode", "stopped"},
    {"not_ready", MediaMode::not_ready, false, "mode", "not ready"},
    // A failed device is not ready, whatever the stream says.
    {"failed", MediaMode::playing, true, "mode", "not ready"},
    {"position", MediaMode::playing, false, "position", "250"},
    {"longest_length_fits", MediaMode::playing, false, "length", "4294967295"},
    {"ready", MediaMode::stopped, false, "ready", "true"},
    {"failed_not_ready", MediaMode::stopped, true, "ready", "false"},
    {"time_format", MediaMode::stopped, false, "time format", "milliseconds"},
};

INSTANTIATE_TEST_SUITE_P(Items, StatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "playing" needs 8 bytes. Of the 5 given, four take "play" and the last takes the terminator, and
// the command reports the cut.
TEST_F(MciTest, ReplyThatDoesNotFitIsCut) {
    script_->mode = MediaMode::playing;
    ASSERT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), 0u);
    char buffer[5];
    EXPECT_EQ(mciSendStringA("status BGM mode", buffer, sizeof buffer, NULL),
              MCIERR_PARAM_OVERFLOW);
    EXPECT_STREQ(buffer, "play");
}

// The buffer is emptied on an error as well as on success, so a caller that ignores the return
// code doesn't read old text as a reply.
TEST_F(MciTest, CommandsWithoutReplyLeaveAnEmptyString) {
    ASSERT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), 0u);
    EXPECT_EQ(Reply("play BGM"), "");
    EXPECT_EQ(Reply("frobnicate BGM", MCIERR_UNRECOGNIZED_COMMAND), "");
}

TEST_F(MciTest, NamesCompareWithoutCase) {
    ASSERT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), 0u);
    EXPECT_EQ(Reply("status bgm mode"), "stopped");
    // The clash is found although the file and the case of the alias differ. A repeated alias has
    // its own error, distinct from the one for an element opened twice below.
    EXPECT_EQ(mciSendStringA("open b.mid alias Bgm", NULL, 0, NULL), MCIERR_DUPLICATE_ALIAS);
    // Without an alias the element is the name, and opening it twice is refused.
    EXPECT_EQ(mciSendStringA("open c.wav", NULL, 0, NULL), 0u);
    EXPECT_EQ(mciSendStringA("open C.WAV", NULL, 0, NULL), MCIERR_DEVICE_OPEN);
    EXPECT_EQ(Reply("status C.wav mode"), "stopped");
    // BGM and c.wav remain. The two refused opens must not leave a device behind in the backend.
    EXPECT_EQ(script_->open_devices(), 2);
}

// The device is looked up before the keywords are read, so the same "status BGM bogus" gives
// MCIERR_INVALID_DEVICE_NAME while BGM is closed and MCIERR_UNRECOGNIZED_KEYWORD once it is open.
TEST_F(MciTest, DevicesNotOpenAreRefusedBeforeTheirKeywords) {
    EXPECT_EQ(mciSendStringA("status BGM mode", NULL, 0, NULL), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(mciSendStringA("status BGM bogus", NULL, 0, NULL), MCIERR_INVALID_DEVICE_NAME);
    ASSERT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), 0u);
    EXPECT_EQ(mciSendStringA("status BGM bogus", NULL, 0, NULL), MCIERR_UNRECOGNIZED_KEYWORD);
    ASSERT_EQ(mciSendStringA("close BGM", NULL, 0, NULL), 0u);
    EXPECT_EQ(mciSendStringA("play BGM", NULL, 0, NULL), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(mciSendStringA("close BGM", NULL, 0, NULL), MCIERR_INVALID_DEVICE_NAME);
}

// The name must be given up when the media device refuses the file. If it were kept, the second
// open would return MCIERR_DUPLICATE_ALIAS.
TEST_F(MciTest, FailedOpenLeavesNoDevice) {
    script_->open_result = MCIERR_INVALID_FILE;
    EXPECT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), MCIERR_INVALID_FILE);
    EXPECT_EQ(mciSendStringA("play BGM notify", NULL, 0, NULL), MCIERR_INVALID_DEVICE_NAME);
    script_->open_result = 0;
    EXPECT_EQ(mciSendStringA("open a.mid alias BGM", NULL, 0, NULL), 0u);
}

TEST_F(MciTest, AllNamesEveryDeviceForCloseOnly) {
    ASSERT_EQ(mciSendStringA("open a.mid alias one", NULL, 0, NULL), 0u);
    ASSERT_EQ(mciSendStringA("open b.mid alias two", NULL, 0, NULL), 0u);
    // The refusal depends on the name "all" and not on what is open: two devices are open here and
    // play still may not use it.
    EXPECT_EQ(mciSendStringA("play all", NULL, 0, NULL), MCIERR_CANNOT_USE_ALL);
    EXPECT_EQ(mciSendStringA("close all", NULL, 0, NULL), 0u);
    EXPECT_EQ(script_->open_devices(), 0);
}

// command is in the program's double-byte code page and path is in UTF-8, so the same characters
// have different bytes in the two.
struct PathCase {
    const char* name;
    std::string command;
    std::string path; // what the media device is given: UTF-8, slashes
};

class PathTest : public MciTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTest, MediaGetsTheFileSystemPath) {
    ASSERT_EQ(mciSendStringA(GetParam().command.c_str(), NULL, 0, NULL), 0u);
    EXPECT_EQ(script_->path, GetParam().path);
}

// In double_byte, the 0x5C after the kanji is a separator and becomes a slash, while the 0x5C
// after 0x83 is half of a character and is converted with it to E3 82 BD. Replacing backslashes
// before decoding would break that katakana.
const PathCase kPathCases[] = {
    {"posix", R"(open "/home/u/a b.mid" alias BGM)", "/home/u/a b.mid"},
    {"backslashes", R"(open "C:\Music\a b.mid" alias BGM)", "C:/Music/a b.mid"},
    // 0x8B 0xC8 is the kanji for a tune; 0x83 0x5C a katakana whose second byte is 0x5C.
    {"double_byte", "open \"/m/\x8B\xC8\\\x83\x5C.mid\" alias BGM",
     "/m/\xE6\x9B\xB2/\xE3\x82\xBD.mid"},
    {"empty", R"(open "" alias BGM)", ""},
};

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The commands pass no callback window, so this checks only the return codes and what reaches the
// device.
TEST_F(MciTest, ProgramSequenceReachesTheDevice) {
    script_->length_ms = 1000;
    ASSERT_EQ(mciSendStringA("open \"/m/a.mid\" alias BGM", NULL, 0, NULL), 0u);
    const char* commands[] = {
        "set BGM time format ms", "play BGM notify", "stop BGM",   "seek BGM to start",
        "play BGM notify",        "pause BGM",       "resume BGM", "seek BGM to end",
        "seek BGM to 300",        "close BGM"};
    for (const char* c : commands) {
        EXPECT_EQ(mciSendStringA(c, NULL, 0, NULL), 0u) << c;
    }
    // The calls are not one for one with the commands. Setting the time format reaches no device
    // call, resume arrives as a second "play", and the seeks arrive in milliseconds: start is 0
    // and end is 1000, the scripted length.
    EXPECT_EQ(script_->calls,
              (std::vector<std::string>{"open /m/a.mid", "play", "stop", "seek 0", "play", "pause",
                                        "play", "seek 1000", "seek 300", "close"}));
}

TEST_F(MciTest, TraceLineNamesTheCall) {
    using test_support::V;
    // Created before the calls it is to record.
    test_support::TraceLog log;
    char reply[15];
    mciSendStringA("open \"/home/u/a b.mid\" alias BGM", NULL, 0, NULL);
    mciSendStringA("status nope mode", reply, sizeof reply, NULL);
    const std::vector<core::TraceRecord> calls = log.Calls({{"winmm"}});
    // The reply buffer is recorded as an address and not as text. The second result, 263, is
    // MCIERR_INVALID_DEVICE_NAME, as no device called nope is open.
    EXPECT_EQ(calls,
              (std::vector<core::TraceRecord>{
                  {"winmm",
                   "mciSendStringA",
                   {V::text("open \"/home/u/a b.mid\" alias BGM"), V::null(), V::num(0), V::null()},
                   V::num(0)},
                  {"winmm",
                   "mciSendStringA",
                   {V::text("status nope mode"), V::ptr(reply), V::num(15), V::null()},
                   V::num(263)},
              }));
    // The comparison above doesn't end the test when it fails, so this guards the access to
    // calls[0].
    ASSERT_FALSE(calls.empty());
    // In the printed line, quotes inside a text argument are escaped and null arguments appear as
    // NULL.
    EXPECT_EQ(calls[0].line(),
              R"(mciSendStringA("open \"/home/u/a b.mid\" alias BGM", NULL, 0, NULL) = 0)");
}

TEST_F(MciTest, ErrorTexts) {
    char text[128];
    ASSERT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, text, sizeof text));
    // Makes sure the text is longer than the four characters the small buffer can hold, so that
    // the next check really sees a cut.
    ASSERT_GT(strlen(text), 4u);
    char small[5];
    // A cut text still counts as success, unlike a cut reply of mciSendStringA. Five bytes hold
    // four characters and the terminator.
    EXPECT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(text, 4));
    EXPECT_TRUE(mciGetErrorStringA(0, text, sizeof text));
    // An unknown code returns false and also empties the buffer, while code 0, which means no
    // error, is a known one.
    EXPECT_FALSE(mciGetErrorStringA(12345, text, sizeof text));
    EXPECT_STREQ(text, "");
}

} // namespace
