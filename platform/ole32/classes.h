// classes.h: the in-process classes CoCreateInstance makes objects of. ole32 serves none of its
// own: the library that provides a class enters it here, as the platform's registry names each
// class's server.
#pragma once

#include <objbase.h>

namespace ole32 {

// Makes a new object of a class, asked for an interface: its result, and *object null on failure.
using MakeObject = HRESULT (*)(REFIID iid, void** object);

// Enters a class; a class entered again is made by the newer maker. True, so that a library can
// enter its classes in the initialiser of a constant, before the program starts.
bool register_class(const CLSID& id, MakeObject make);

// The maker of a class, or null when no library entered it.
MakeObject find_class(const CLSID& id);

} // namespace ole32
