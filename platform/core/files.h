// files.h: writing a whole file so that readers see the old one or the new one, never a part.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Writes the bytes to a new file beside the path and renames it over the path. On failure nothing
// is left behind and the result is the errno value; 0 on success.
int replace_file(const std::string& path, std::string_view bytes, unsigned mode = 0644);

} // namespace core
