// files.h: writing a whole file so that readers see the old one or the new one, never a part; and
// whether two paths name one file.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Writes the bytes to a new file beside the path and renames it over the path. On failure nothing
// is left behind and the result is the errno value; 0 on success.
int replace_file(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// True when both paths lead to the same file or folder (one device, one inode).
bool same_file(const std::string& a, const std::string& b);

} // namespace core
