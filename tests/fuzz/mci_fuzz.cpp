// mci_fuzz.cpp: the MCI command grammar on any command string.
#include "fuzz_input.h"

#include "winmm/winmm_private.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytes(data, size);
    winmm::CommandHead head;
    // Only a zero result lets the head go on to the argument parser.
    if (winmm::split_command(text, head) == 0) {
        winmm::Command command;
        winmm::parse_arguments(head, command);
        FUZZ_CHECK(winmm::same_device_name(head.device, head.device));
    }
    const auto parts = fuzz::fields(data, size);
    // An input without a zero byte gives one field and skips this; "a", zero, "b" gives two names,
    // whose comparison must not depend on their order.
    if (parts.size() >= 2) {
        FUZZ_CHECK(winmm::same_device_name(parts[0], parts[1]) ==
                   winmm::same_device_name(parts[1], parts[0]));
    }
    return 0;
}
