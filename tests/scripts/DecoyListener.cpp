// A host of a peer's own for the driver scripts: listens on 127.0.0.1 on a
// free port, writes the port to PORT_FILE once listening, and appends one
// line to LOG_FILE for every connection anybody makes to it (answering each
// with an empty reply). A script's runner reads the log afterwards to show
// that nothing was fetched from it. Runs until it is killed.
// Usage: murrex-decoy PORT_FILE LOG_FILE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: murrex-decoy PORT_FILE LOG_FILE\n");
        return 2;
    }
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return 1;
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    // The port file appears whole: written beside and renamed into place.
    const std::string portFile = argv[1];
    const std::string partial = portFile + ".part";
    if (std::FILE* f = std::fopen(partial.c_str(), "w")) {
        std::fprintf(f, "%u\n", unsigned(ntohs(address.sin_port)));
        std::fclose(f);
        std::rename(partial.c_str(), portFile.c_str());
    } else {
        return 1;
    }
    for (;;) {
        int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        if (std::FILE* log = std::fopen(argv[2], "a")) {
            char head[512];
            ssize_t got = ::recv(connection, head, sizeof head - 1, 0);
            std::string line = got > 0 ? std::string(head, size_t(got)) : std::string();
            line = line.substr(0, line.find('\r'));
            std::fprintf(log, "connection: %s\n", line.c_str());
            std::fclose(log);
        }
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)::send(connection, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::close(connection);
    }
}
