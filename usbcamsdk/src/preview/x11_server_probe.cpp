// x11_server_probe.cpp - one connection set-up, answered or not.
#include "preview/x11_server_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fc/common/file_descriptor.h"

namespace usbcam {

namespace {

// Connects a new socket to the address; -1 when that fails.
int connectTo(const sockaddr *address, socklen_t length, int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, address, length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The local socket of display number: the abstract one first, as Xlib tries it, then the
// file.
int connectLocal(const std::string &number) {
    // Both rounds use the same name, and only its place in sun_path differs. The abstract form
    // starts at index 1 and leaves byte 0 as the zero set by address{}, which is what marks a
    // Linux abstract socket.
    const std::string path = "/tmp/.X11-unix/X" + number;
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        // Refuses a name that would fill sun_path completely, so at least one zero byte follows
        // the copied text.
        if (path.size() + offset >= sizeof address.sun_path) return -1;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        // In an abstract name every byte within the length counts, so the length must stop at the
        // last character. For display 0 the path has 17 characters: 2 + 1 + 17 = 20 bytes
        // abstract, 19 for the file.
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int fd = connectTo(reinterpret_cast<const sockaddr *>(&address), length, AF_UNIX);
        if (fd >= 0) return fd;
    }
    return -1;
}

int connectTcp(const std::string &host, const std::string &number) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The caller admits only one to five digits, so stoi neither throws nor overflows. Display 10
    // gives port 6010.
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // Tries the resolved addresses in order and stops at the first that connects; fd stays -1 when
    // none does.
    for (addrinfo *at = found; at != nullptr && fd < 0; at = at->ai_next)
        fd = connectTo(at->ai_addr, at->ai_addrlen, at->ai_family);
    ::freeaddrinfo(found);
    return fd;
}

// A socket connected to the server of a display name "[host]:N[.S]"; -1 for other forms.
int connectToServer(const std::string &display) {
    // The last colon separates host and number: "localhost:10.0" gives host "localhost" and
    // "10.0", which is then cut at the dot to "10".
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || display.empty() || display[0] == '/') return -1;
    const std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    // A host part that still ends in a colon comes from the "host::0" form, which is left to Xlib.
    if (number.empty() || number.size() > 5 ||
        number.find_first_not_of("0123456789") != std::string::npos ||
        (!host.empty() && host.back() == ':'))
        return -1;
    if (host.empty() || host == "unix") return connectLocal(number);
    return connectTcp(host, number);
}

}  // namespace

ServerProbe probeServer(const std::string &display, ConnectionBreaker *breaker,
                        std::chrono::milliseconds bound) {
    FileDescriptor socket(connectToServer(display));
    if (socket.get() < 0) return ServerProbe::Unknown;
    // Byte order 'l', protocol 11.0, no authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // MSG_NOSIGNAL turns a connection the server already closed into an error return; without it
    // SIGPIPE could end the process.
    if (::send(socket.get(), setup, sizeof setup, MSG_NOSIGNAL) != sizeof setup)
        return ServerProbe::Unknown;
    // The returns above come before this call, so they owe the breaker no release(); from here on,
    // every path leads to the one below.
    if (breaker != nullptr) breaker->use(socket.get());
    ServerProbe result = ServerProbe::Silent;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // The remaining time is worked out anew in each round, so a poll interrupted by signals
        // cannot stretch the wait beyond bound.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd connection{socket.get(), POLLIN, 0};
        // The cast above drops fractions: 1999.6 ms left becomes 1999, and the added 1 keeps poll
        // from waking just short of the deadline.
        const int ready = ::poll(&connection, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        unsigned char answer = 0;
        // poll also reports a hang-up as ready, so only a byte actually read proves an answer; end
        // of stream or an error goes to the branches below.
        const ssize_t got = ::recv(socket.get(), &answer, 1, MSG_DONTWAIT);
        if (got == 1) {
            result = ServerProbe::Answered;
        } else if (breaker != nullptr && breaker->broken()) {
            result = ServerProbe::Broken;
        } else {
            result = ServerProbe::Unknown;  // closed at once: let Xlib find out why
        }
        break;
    }
    // Takes the socket back from the breaker while it is still open, before the descriptor's owner
    // goes out of scope.
    if (breaker != nullptr) breaker->release();
    return result;
}

}  // namespace usbcam
