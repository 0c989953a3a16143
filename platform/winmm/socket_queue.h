// socket_queue.h: whether a local server's socket has its queue of connections full.
#pragma once

#include <string>

namespace winmm {

// True when a connection to the Unix socket at path is refused because the queue of connections
// waiting for the server to accept them is full (a server that is there but busy, or held still);
// false when one is taken, and when nobody listens there (a server gone, whose socket is left).
bool socket_queue_full(const std::string& path);

} // namespace winmm
