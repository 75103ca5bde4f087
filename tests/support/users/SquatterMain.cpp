// What another local user can do to a program's single-instance guard: take
// a socket name in the abstract namespace first, make a folder, bind a socket
// file at a path (in that folder, say), connect to one. Usage:
//   dormix_socket_squatter <abstract name> <folder> <socket path>
// It writes one line per attempt ("<what> ok" or "<what> <error>") to its
// standard output, then "ready", and then holds what it took, accepting and
// dropping connections, until it is killed.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void Tell(const char* what, bool ok) {
    std::printf("%s %s\n", what, ok ? "ok" : std::strerror(errno));
    std::fflush(stdout);
}

socklen_t Address(const std::string& name, bool abstract, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    const std::size_t size = std::min(name.size(), sizeof address.sun_path - 1 - offset);
    std::memcpy(address.sun_path + offset, name.data(), size);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + size +
                                  (abstract ? 0 : 1));
}

int Listen(const std::string& name, bool abstract) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address;
    const socklen_t length = Address(name, abstract, address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 16) != 0)
        return -1;
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <abstract name> <folder> <socket path>\n", argv[0]);
        return 2;
    }
    const int abstract = Listen(argv[1], true);
    Tell("abstract", abstract >= 0);
    Tell("mkdir", ::mkdir(argv[2], 0777) == 0 && ::chmod(argv[2], 0777) == 0);
    Tell("bind", Listen(argv[3], false) >= 0);
    const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address;
    const socklen_t length = Address(argv[3], false, address);
    Tell("connect", ::connect(peer, reinterpret_cast<sockaddr*>(&address), length) == 0);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int fd = abstract >= 0 ? ::accept(abstract, nullptr, nullptr) : -1;
        if (fd >= 0)
            ::close(fd);
        else
            ::pause();
    }
}
