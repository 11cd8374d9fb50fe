// cpp-httplib's server with the bounds it lacks. A connection costs a worker only once its request's
// line and headers are all in: until then one thread waits on every connection at once, so that
// clients that send slowly, or not at all, shut nobody out. Each address and the server in all keep
// at most so many connections open; at the bound a new one takes the place of an idle kept-alive
// connection, else of the one that has been sending its headers longest, and is answered 503 at once
// only when every connection is being served. Each request's body is bounded as it is read.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace epd::web {

struct ConnectionLimits {
    std::chrono::milliseconds headerTime;   // from a connection's start, or its last answer, to its next headers' end
    std::chrono::milliseconds requestTime;  // from a request's first byte to the end of its body
    std::chrono::milliseconds idleTime;     // between two reads, and before a connection's next request
    int workers;                            // requests served at once; as many more wait for a worker
    int open;                               // connections open at once, in all
    int perAddress;                         // connections open at once from one address
};

class GuardedHttp : public httplib::Server {
public:
    explicit GuardedHttp(const ConnectionLimits &limits);
    ~GuardedHttp() override;
    GuardedHttp(const GuardedHttp &) = delete;
    GuardedHttp &operator=(const GuardedHttp &) = delete;

    // After a bind: room in the socket's backlog for a burst of connections. The library listens
    // with room for 5; a burst beyond it has its handshakes retried, and on a loaded machine a
    // request could then arrive after the idle time, its connection closed unanswered.
    void widenBacklog() const;

    // For the request being served on the calling thread, from its pre-routing handler: at most
    // `bytes` may follow its headers, chunk framing included. Reading past them fails, and the
    // connection ends with the answer.
    static void boundBody(std::size_t bytes);
    // The bound that the calling thread's request passed, if it did.
    static std::optional<std::size_t> boundPassed();
    // The calling thread's connection ends with this answer: for a refusal whose body is not read.
    static void endWithAnswer();

private:
    class Connections;

    bool process_and_close_socket(socket_t sock) override;
    // Serves the requests whose bytes are at hand on the connection; whether it may be kept.
    bool serve(int fd, std::string &pending, std::size_t &served);

    ConnectionLimits limits_;
    std::unique_ptr<Connections> connections_;
};

}  // namespace epd::web
