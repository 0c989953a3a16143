// folders.h: the user's shell folders, which shell32 keeps in the layer's profile folder.
#pragma once

#include <string>

namespace shell32 {

// The user's Send To folder as the file system names it. Like a new Windows profile, the layer's
// profile is made with its Send To folder the first time a shell folder is asked for; once it
// exists it is left as the user keeps it, so this folder may be missing or not a folder.
std::string send_to_folder();

} // namespace shell32
