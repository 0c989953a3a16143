// resources_fuzz.cpp: the resource readers (the .res directory, menu templates, icon groups and
// their images) on any resource file.
#include "fuzz_input.h"

#include <windows.h>

#include "user32/user32_private.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> file(data, data + size);
    user32::set_resource_file(file.data(), file.size());
    // Icons are decoded once per module and name: each input as a module of its own.
    static std::uintptr_t module_number = 0x10000000;
    auto* module = reinterpret_cast<HINSTANCE>(module_number += 0x10000);
    for (std::uint16_t id : user32::resource_numbers(module, RT_MENU)) {
        if (HMENU menu = LoadMenuA(module, MAKEINTRESOURCEA(id))) {
            DestroyMenu(menu);
        }
    }
    for (std::uint16_t id : user32::resource_numbers(module, RT_GROUP_ICON)) {
        if (HICON icon = LoadIconA(module, MAKEINTRESOURCEA(id))) {
            user32::icon_from_handle(icon);
        }
    }
    user32::set_resource_file(nullptr, 0);
    return 0;
}
