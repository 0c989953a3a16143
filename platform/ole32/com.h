// com.h: what the layer's COM objects share: identifiers compared and shown, and the thread's
// apartment.
#pragma once

#include <objbase.h>

#include <string>

namespace ole32 {

bool same_guid(const GUID& a, const GUID& b);

// "{00021401-0000-0000-C000-000000000046}", as the trace shows an identifier.
std::string guid_text(const GUID& id);

// The shell link object, asked for the interface; its result, and *object null on failure.
HRESULT create_shell_link(REFIID iid, void** object);

} // namespace ole32
