// modules.cpp: loads a module of the layer.
#include "modules.h"

#include <dlfcn.h>

namespace core {

void* module_entry(const std::string& path, const char* entry) {
    if (path.empty()) {
        return nullptr;
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? dlsym(library, entry) : nullptr;
}

} // namespace core
