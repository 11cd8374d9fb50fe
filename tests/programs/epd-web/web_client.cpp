/*
 * Talks to a server over a plain TCP socket and helps a test judge the outcome. exchange connects,
 * sends the bytes in steps and then gathers whatever comes back into an Exchange, whose raw
 * response statusOf can take apart. The two file helpers stand apart from the socket: they load a
 * file's bytes or decode its picture for comparison.
 */
#include "web_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

namespace epd::test {

Exchange exchange(int port, std::string_view bytes, std::size_t chunk, std::chrono::milliseconds pause,
                  std::chrono::milliseconds wait) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, kLoopback, &address.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect");
    }
    Exchange result;
    // A chunk of 0 sends everything in one step. With 10 bytes and a chunk of 4 the parts are 4, 4
    // and 2, as substr cuts the last one short; with no bytes the loop is skipped, so a step of 0
    // cannot spin.
    const std::size_t step = chunk == 0 ? bytes.size() : chunk;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const std::string_view part = bytes.substr(at, step);
        // MSG_NOSIGNAL makes a send to a closed connection return an error; without it SIGPIPE
        // would end the whole test program.
        if (::send(fd, part.data(), part.size(), MSG_NOSIGNAL) < 0) {
            result.closed = true;
            break;
        }
        result.sent += part.size();
        if (pause.count() > 0) {
            pollfd entry{fd, POLLIN, 0};
            // A server that answers or closes meanwhile ends the sending.
            if (::poll(&entry, 1, static_cast<int>(pause.count())) > 0) break;
        }
    }
    std::array<char, 65536> buffer{};
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        // The wait limits each silence, not the whole reply, since every piece received starts it
        // anew. Running out leaves closed as it was.
        if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) break;
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        // Zero is the peer's orderly end and a negative value an error such as a reset; both count
        // as closed.
        if (got <= 0) {
            result.closed = true;
            break;
        }
        result.response.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return result;
}

std::string contentOf(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

emulated::Picture pictureIn(const std::filesystem::path &file) {
    std::string error;
    const std::optional<emulated::Picture> picture = emulated::readPicture(file, error);
    // EXPECT_TRUE records the failure without leaving the function, so a value must still be
    // returned below.
    EXPECT_TRUE(picture) << file << ": " << error;
    return picture.value_or(emulated::Picture{});
}

int statusOf(const std::string &response) {
    // The prefix takes 9 characters and the status 3, hence the minimum of 12.
    if (!response.starts_with("HTTP/1.1 ") || response.size() < 12) return 0;
    return std::stoi(response.substr(9, 3));
}

}  // namespace epd::test
