// reply_fuzz.cpp: the decimal conversion of the device's replies, on any reply.
#include "fuzz_input.h"

#include "player.h"
#include "state.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// The program's one record, which the progress display beside the conversion refers to.
PLAYERSTATE PlayerState;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply = fuzz::fields(data, size)[0];
    const LONG value = ReplyToNumber(reply.c_str());
    // What strtol reads, held to the 32-bit range.
    errno = 0;
    const long long wide = std::strtoll(reply.c_str(), nullptr, 10);
    const long long held = wide > INT_MAX ? INT_MAX : wide < INT_MIN ? INT_MIN : wide;
    FUZZ_CHECK(value == held);
    return 0;
}
