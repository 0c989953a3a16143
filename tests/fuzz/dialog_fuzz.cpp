// dialog_fuzz.cpp: the dialog template reader on any resource data.
#include "fuzz_input.h"

#include "user32/user32_private.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of its own size, so that a read past the end is caught.
    const std::vector<unsigned char> bytes(data, data + size);
    const auto dialog = user32::read_dialog_template(bytes.data(), bytes.size());
    if (dialog) {
        for (const user32::DialogItemTemplate& item : dialog->items) {
            FUZZ_CHECK(item.creation_data.size() <= size);
        }
    }
    return 0;
}
