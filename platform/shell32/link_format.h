// link_format.h: the shell's binary shortcut format (.lnk): a header, the link info that names the
// target by its local path, and the string data (description, working directory, arguments, icon
// location), each string UTF-16.
#pragma once

#include <cstdint>
#include <string>

namespace shell32 {

// What a shortcut file holds. Paths are as the file system names them (slashes); the ANSI copy of
// the target's path is in code page 932, as the platform's readers expect.
struct LinkRecord {
    std::u16string target;   // empty: no link info
    std::string target_ansi; // code page 932
    std::u16string description;
    std::u16string working_directory;
    std::u16string arguments;
    std::u16string icon_location;
    std::int32_t icon_index = 0;
    std::uint32_t show_command = 1; // SW_SHOWNORMAL
    // What the target's directory entry said when the link was saved; zero when it is missing.
    std::uint32_t file_attributes = 0;
    std::uint64_t creation_time = 0; // FILETIME: 100 ns since 1601
    std::uint64_t access_time = 0;
    std::uint64_t write_time = 0;
    std::uint32_t file_size = 0;
};

// The file's bytes. A string longer than the format's 65535 units can't be written: false.
bool encode_link(const LinkRecord& link, std::string* bytes);

} // namespace shell32
