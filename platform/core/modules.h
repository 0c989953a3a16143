// modules.h: the layer's modules (GTK, MIDI): shared objects beside the program binary, each with
// one exported entry that returns a versioned table of functions; loaded on first need, never
// unloaded.
#pragma once

#include <string>

namespace core {

// The address of the entry in the module at path, loaded with RTLD_NOW | RTLD_LOCAL so that its
// libraries' symbols stay its own; null when the file does not load or has no such entry.
void* module_entry(const std::string& path, const char* entry);

// The table the module's entry returns, when it has the version and at least the size that the
// layer was built with; null otherwise.
template <class Table>
const Table* module_table(const std::string& path, const char* entry, unsigned version) {
    using Entry = const Table* (*)();
    auto call = reinterpret_cast<Entry>(module_entry(path, entry));
    const Table* table = call != nullptr ? call() : nullptr;
    if (table == nullptr || table->version != version || table->size < sizeof(Table)) {
        return nullptr;
    }
    return table;
}

} // namespace core
