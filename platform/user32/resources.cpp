// resources.cpp: finds resources in the .res image that windres made and the build embedded.
// A .res file is a sequence of entries: sizes, type and name (ordinal or UTF-16 string), memory
// flags, language, then the data, each part aligned to four bytes.
#include "resources.h"

#include "core/core_private.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

// Defined by the embedded resource object; absent (null) in binaries that carry none.
extern "C" const unsigned char platform_resources_begin[] __attribute__((weak));
extern "C" const unsigned char platform_resources_end[] __attribute__((weak));

namespace user32 {
namespace {

ResourceBytes& override_file() {
    static ResourceBytes r;
    return r;
}

ResourceBytes resource_file() {
    if (override_file().data != nullptr) {
        return override_file();
    }
    if (platform_resources_begin == nullptr || platform_resources_end == nullptr) {
        return {};
    }
    return {platform_resources_begin,
            static_cast<std::size_t>(platform_resources_end - platform_resources_begin)};
}

// An ordinal or a name as the header holds it; returns the bytes it took, 0 when malformed.
struct Id {
    bool ordinal = false;
    std::uint16_t number = 0;
    std::u16string name;
};

std::size_t read_id(const unsigned char* p, std::size_t avail, Id* id) {
    if (avail >= 4 && core::read_u16(p) == 0xFFFF) {
        id->ordinal = true;
        id->number = core::read_u16(p + 2);
        return 4;
    }
    std::size_t n = 0;
    while (n + 2 <= avail) {
        std::uint16_t c = core::read_u16(p + n);
        n += 2;
        if (c == 0) {
            return n;
        }
        id->name += static_cast<char16_t>(c);
    }
    return 0;
}

bool id_matches(const Id& id, LPCSTR wanted) {
    if (IS_INTRESOURCE(wanted)) {
        return id.ordinal &&
               id.number == static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(wanted));
    }
    if (id.ordinal) {
        return false;
    }
    // Resource names compare without regard to ASCII case, and are stored in upper case.
    std::size_t len = std::strlen(wanted);
    if (len != id.name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < len; i++) {
        char16_t a = id.name[i];
        char16_t b = static_cast<unsigned char>(wanted[i]);
        if (a >= 'a' && a <= 'z') {
            a = static_cast<char16_t>(a - 32);
        }
        if (b >= 'a' && b <= 'z') {
            b = static_cast<char16_t>(b - 32);
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

std::size_t align4(std::size_t n) {
    return (n + 3) & ~static_cast<std::size_t>(3);
}

// Calls visit(type, name, data) for each well-formed entry until it returns true.
template <class Visit> void for_each_entry(Visit visit) {
    ResourceBytes file = resource_file();
    std::size_t off = 0;
    while (off + 8 <= file.size) {
        const unsigned char* p = file.data + off;
        std::uint32_t data_size = core::read_u32(p);
        std::uint32_t header_size = core::read_u32(p + 4);
        if (header_size < 8 || off + header_size + data_size > file.size) {
            break;
        }
        Id t;
        Id n;
        std::size_t at = 8;
        std::size_t used = read_id(p + at, header_size - at, &t);
        if (used == 0) {
            break;
        }
        at += used;
        used = read_id(p + at, header_size - at, &n);
        if (used == 0) {
            break;
        }
        if (data_size > 0 && visit(t, n, ResourceBytes{p + header_size, data_size})) {
            return;
        }
        off = align4(off + header_size + data_size);
    }
}

} // namespace

ResourceBytes find_resource(HINSTANCE module, LPCSTR type, LPCSTR name) {
    (void)module; // one module: the program's own
    ResourceBytes found;
    for_each_entry([&](const Id& t, const Id& n, ResourceBytes data) {
        if (id_matches(t, type) && id_matches(n, name)) {
            found = data;
            return true;
        }
        return false;
    });
    return found;
}

std::vector<std::uint16_t> resource_numbers(HINSTANCE module, LPCSTR type) {
    (void)module;
    std::vector<std::uint16_t> numbers;
    for_each_entry([&](const Id& t, const Id& n, ResourceBytes) {
        if (id_matches(t, type) && n.ordinal) {
            numbers.push_back(n.number);
        }
        return false;
    });
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

void set_resource_file(const unsigned char* data, std::size_t size) {
    override_file() = ResourceBytes{data, data ? size : 0};
}

} // namespace user32
