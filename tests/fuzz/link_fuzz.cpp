// link_fuzz.cpp: the shortcut writer on any record: strings of any length and content, any
// numbers.
#include "fuzz_input.h"

#include "core/core_private.h"
#include "shell32/shell32_private.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = fuzz::fields(data, size);
    parts.resize(7);
    shell32::LinkRecord link;
    link.target = core::utf8_to_utf16(parts[0]);
    link.target_ansi = parts[1];
    link.description = core::utf8_to_utf16(parts[2]);
    link.working_directory = core::utf8_to_utf16(parts[3]);
    link.arguments = core::utf8_to_utf16(parts[4]);
    link.icon_location = core::utf8_to_utf16(parts[5]);
    std::uint64_t numbers[4] = {};
    std::memcpy(numbers, parts[6].data(), std::min(parts[6].size(), sizeof numbers));
    link.icon_index = static_cast<std::int32_t>(numbers[0] >> 32);
    link.show_command = static_cast<std::uint32_t>(numbers[1]);
    link.file_attributes = static_cast<std::uint32_t>(numbers[1] >> 32);
    link.creation_time = numbers[2];
    link.write_time = numbers[3];
    std::string bytes;
    if (shell32::encode_link(link, &bytes)) {
        // A header of its own size, and the strings after it.
        FUZZ_CHECK(bytes.size() >= 0x4C && static_cast<unsigned char>(bytes[0]) == 0x4C);
    }
    return 0;
}
