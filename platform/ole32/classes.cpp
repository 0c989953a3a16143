// classes.cpp: the table of classes, a few entries looked through in order.
#include "ole32/classes.h"

#include "core/core_private.h"

#include <vector>

namespace ole32 {
namespace {

struct Entry {
    CLSID id;
    MakeObject make;
};

// Built on first use: the libraries enter their classes from static initialisers.
std::vector<Entry>& table() {
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

bool register_class(const CLSID& id, MakeObject make) {
    for (Entry& entry : table()) {
        if (core::same_guid(entry.id, id)) {
            entry.make = make;
            return true;
        }
    }
    table().push_back({id, make});
    return true;
}

MakeObject find_class(const CLSID& id) {
    for (const Entry& entry : table()) {
        if (core::same_guid(entry.id, id)) {
            return entry.make;
        }
    }
    return nullptr;
}

} // namespace ole32
