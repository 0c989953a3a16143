// mci_reply_test.cpp: a reply is cut to the caller's buffer, never written past it.
#include "winmm/mci_reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using winmm::copy_reply;

// size is what copy_reply is told, terminator included; the real buffer is larger.
struct ReplyCase {
    const char* name;
    UINT size;
    const char* buffer_after;
    MCIERROR error;
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, CutToTheBuffer) {
    const ReplyCase& c = GetParam();
    char buffer[32];
    // The filler shows at buffer[c.size] whether a byte was written past the stated size, so every
    // size must stay below 32.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(copy_reply("playing", buffer, c.size), c.error);
    EXPECT_STREQ(buffer, c.buffer_after);
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
}

// "playing" needs 8 bytes with its terminator. At 7, six characters and the terminator fit, which
// leaves "playin" and an overflow error.
const ReplyCase kReplyCases[] = {
    {"roomy", 15, "playing", 0},
    {"exact", 8, "playing", 0},
    {"one_short", 7, "playin", MCIERR_PARAM_OVERFLOW},
    {"room_for_nul_only", 1, "", MCIERR_PARAM_OVERFLOW},
};

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A null pointer and a zero size both mean that no reply is wanted, which is success and not an
// overflow.
TEST(ReplyTest, NoBufferDropsTheReply) {
    EXPECT_EQ(copy_reply("playing", nullptr, 15), 0u);
    char untouched = 'x';
    EXPECT_EQ(copy_reply("playing", &untouched, 0), 0u);
    EXPECT_EQ(untouched, 'x');
}

} // namespace
