// session_bus.h: where the user's session bus is, for the layer's own connections to it (the
// tray's items, the media controls).
#pragma once

#include <string>

namespace core {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the bus socket in XDG_RUNTIME_DIR;
// empty when there is neither. Unlike GLib's own lookup this never autolaunches a bus: the layer
// needs the session's running one, and a bus started for us would outlive the process.
std::string session_bus_address();

} // namespace core
