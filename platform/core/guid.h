// guid.h: the identifiers of COM's classes and interfaces, compared and shown.
#pragma once

#include <objbase.h>

#include <string>

namespace core {

bool same_guid(const GUID& a, const GUID& b);

// "{00021401-0000-0000-C000-000000000046}", as the trace shows an identifier.
std::string guid_text(const GUID& id);

} // namespace core
