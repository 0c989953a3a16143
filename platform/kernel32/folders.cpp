// folders.cpp: the layer's per-user folders under the XDG data directory.
#include "kernel32/kernel32_private.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kernel32 {

// Derives per-user paths from the environment, falling back to the password database when HOME is
// unset or empty; asking for a path creates nothing until make_folders is called on it.
std::string data_home() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : "/";
    }
    return std::string(home) + "/.local/share";
}

std::string layer_home() {
    return data_home() + "/nalvo-platform";
}

bool make_folders(const std::string& path) {
    // Starting at 1 skips the root slash: "/a/b/c" makes "/a", then "/a/b". Failures are ignored
    // here because existing parents report EEXIST.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
    struct stat st{};
    // EEXIST also comes back for a plain file, so stat has the last word.
    return (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

} // namespace kernel32
