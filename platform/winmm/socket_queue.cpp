// socket_queue.cpp: a connection tried without waiting tells a full queue (EAGAIN) from a socket
// nobody listens on (ECONNREFUSED); a connection that is taken is closed at once.
#include "socket_queue.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace winmm {

bool socket_queue_full(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const bool full = result != 0 && errno == EAGAIN;
    close(fd);
    return full;
}

} // namespace winmm
