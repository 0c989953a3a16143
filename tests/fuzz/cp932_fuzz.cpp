// cp932_fuzz.cpp: the code page 932 conversions, the user-defined codes among them, on any bytes
// taken as either side.
#include "fuzz_input.h"

#include "core/core_private.h"

#include <glib.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in = fuzz::bytes(data, size);
    // Names from the file system or the command line: any bytes. Shown, they are valid UTF-8.
    const std::string name = core::name_to_cp932(in);
    // (GLib calls a zero byte invalid; a shown text is a C string and ends there anyway.)
    std::string shown = core::cp932_to_display_utf8(name);
    std::erase(shown, '\0');
    FUZZ_CHECK(g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr));
    core::path_to_fs(name);
    core::utf8_to_cp932(in);
    // Program text: any bytes as code page 932.
    core::cp932_to_utf8(in);
    core::cp932_to_utf16(in);
    const std::string again = core::utf16_to_cp932(core::utf8_to_utf16(in));
    core::utf16_to_utf8(core::cp932_to_utf16(again));
    // A cut keeps a start of the text, within the limit, and never splits a character.
    const std::size_t limit = size == 0 ? 0 : data[0] % (size + 1);
    const std::string cut = core::cp932_prefix(in, limit);
    FUZZ_CHECK(cut.size() <= limit && in.substr(0, cut.size()) == cut);
    FUZZ_CHECK(core::cp932_to_utf16(cut) ==
               core::cp932_to_utf16(in).substr(0, core::cp932_to_utf16(cut).size()));
    return 0;
}
