// socket_queue_test.cpp: a server's socket whose queue of connections is full, one that takes
// them, and one that nobody listens on any more, as the sound output's retry tells them apart.
#include "winmm/socket_queue.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

TEST(SocketQueue, AFullQueueATakingServerAndAGoneOneAreToldApart) {
    char dir[] = "/tmp/nalvo-socket-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/native";
    const sockaddr_un address = address_of(path);
    {
        // A server that never accepts, with room for one waiting connection.
        Fd server{socket(AF_UNIX, SOCK_STREAM, 0)};
        ASSERT_EQ(bind(server.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(server.fd, 1), 0);
        EXPECT_FALSE(winmm::socket_queue_full(path)) << "a server with room in its queue";
        // Its queue filled by clients that wait.
        std::vector<Fd> waiting;
        for (int i = 0; i < 8; i++) {
            Fd client{socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0)};
            if (connect(client.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
                0) {
                break;
            }
            waiting.push_back(Fd{std::exchange(client.fd, -1)});
        }
        EXPECT_TRUE(winmm::socket_queue_full(path)) << "a server whose queue is full";
    }
    // The server gone, its socket left behind.
    EXPECT_FALSE(winmm::socket_queue_full(path)) << "nobody listens";
    EXPECT_FALSE(winmm::socket_queue_full(std::string(dir) + "/none")) << "no socket";
    std::filesystem::remove_all(dir);
}

} // namespace
