// session_bus.cpp: where the user's session bus is.
#include "session_bus.h"

#include "glib_owned.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

namespace core {

std::string session_bus_address() {
    // An empty variable counts as unset, here and for the runtime folder below.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string path = std::string(runtime) + "/bus";
        struct stat st{};
        // Only a socket that exists counts; otherwise the result is empty.
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            // Commas and semicolons separate parts of a D-Bus address, so the path's own must be
            // escaped.
            GCharOwned escaped(g_dbus_address_escape_value(path.c_str()));
            return std::string("unix:path=") + escaped.get();
        }
    }
    return {};
}

} // namespace core
