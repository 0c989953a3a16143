// bad_input_test.cpp: files the media device cannot play make the open fail with an MCIERR
// code, at once and never by hanging, and leave no device behind.
#include "media_session.h"

#include "fixtures.h"
#include "temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using media_test::OpenCommand;

struct BadInput {
    const char* name;
    // Makes the input in the directory and returns the path to put into the command.
    std::function<std::string(const test_support::TempDir&)> make;
    MCIERROR error;
};

std::string written(const test_support::TempDir& dir, const char* name, const std::string& bytes) {
    fixtures::write_bytes(dir.file(name), bytes);
    return dir.file(name);
}

std::string tune() {
    return fixtures::midi_bytes(fixtures::one_second_tune());
}

const BadInput kBadInputs[] = {
    {"missing", [](const auto& d) { return d.file("none.wav"); }, MCIERR_FILE_NOT_FOUND},
    {"empty_path", [](const auto&) { return std::string(); }, MCIERR_FILE_NOT_FOUND},
    {"directory", [](const auto& d) { return d.path(); }, MCIERR_INVALID_FILE},
    // A named pipe with no writer would block an open that waits for one.
    {"named_pipe",
     [](const auto& d) {
         mkfifo(d.file("pipe.wav").c_str(), 0600);
         return d.file("pipe.wav");
     },
     MCIERR_INVALID_FILE},
    {"not_media",
     [](const auto& d) {
         std::string text;
         for (int i = 0; i < 200; i++) {
             text += "This is a letter, not a song.\n";
         }
         return written(d, "letter.mp3", text);
     },
     MCIERR_INVALID_FILE},
    {"zero_bytes", [](const auto& d) { return written(d, "empty.mid", ""); }, MCIERR_INVALID_FILE},
    {"truncated_midi",
     [](const auto& d) {
         fixtures::write_truncated_midi(d.file("cut.mid"));
         return d.file("cut.mid");
     },
     MCIERR_INVALID_FILE},
    {"midi_header_only", [](const auto& d) { return written(d, "head.mid", tune().substr(0, 14)); },
     MCIERR_INVALID_FILE},
    // An image: GStreamer knows it, but there is nothing to hear.
    {"no_audio", [](const auto&) { return std::string(NALVO_APP_ICON); }, MCIERR_INVALID_FILE},
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {
  protected:
    void TearDown() override { mciSendStringA("close all", NULL, 0, NULL); }
    test_support::TempDir dir_;
};

TEST_P(BadInputTest, OpenFailsAndLeavesNoDevice) {
    const std::string path = GetParam().make(dir_);
    EXPECT_EQ(mciSendStringA(OpenCommand(path).c_str(), NULL, 0, NULL), GetParam().error);
    EXPECT_EQ(mciSendStringA("status BGM mode", NULL, 0, NULL), MCIERR_INVALID_DEVICE_NAME);
    // The alias is free for a file that plays.
    fixtures::write_wav(dir_.file("good.wav"), 0.2, 440);
    EXPECT_EQ(mciSendStringA(OpenCommand(dir_.file("good.wav")).c_str(), NULL, 0, NULL), 0u);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
