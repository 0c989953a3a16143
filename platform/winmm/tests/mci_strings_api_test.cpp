// mci_strings_api_test.cpp: the error codes of commands that no device answers, through the Windows
// API alone, so that the same table can run against the platform's own winmm.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct StringCase {
    const char* name;
    const char* command;
    MCIERROR error;
};

class StringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringTest, ReturnsThePlatformsCode) {
    char reply[15] = "untouched";
    EXPECT_EQ(mciSendStringA(GetParam().command, reply, sizeof reply, NULL), GetParam().error);
}

const StringCase kStringCases[] = {
    {"empty", "", MCIERR_MISSING_COMMAND_STRING},
    {"unknown_verb", "frobnicate nalvo_none", MCIERR_UNRECOGNIZED_COMMAND},
    {"no_device", "play", MCIERR_MISSING_DEVICE_NAME},
    {"play_not_open", "play nalvo_none notify", MCIERR_INVALID_DEVICE_NAME},
    {"status_not_open", "status nalvo_none mode", MCIERR_INVALID_DEVICE_NAME},
    {"stop_not_open", "stop nalvo_none", MCIERR_INVALID_DEVICE_NAME},
    {"close_not_open", "close nalvo_none", MCIERR_INVALID_DEVICE_NAME},
    {"no_closing_quote", "open \"nalvo_none.mid alias BGM", MCIERR_NO_CLOSING_QUOTE},
    {"play_all", "play all", MCIERR_CANNOT_USE_ALL},
    {"close_all", "close all", 0},
};

INSTANTIATE_TEST_SUITE_P(Commands, StringTest, ::testing::ValuesIn(kStringCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
