#include "web/guarded_http.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace epd::web {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A request's line and headers together; more is answered 431.
constexpr std::size_t kHeaderBytes = 16384;
// How long what a client still sends after its last answer is read away, so that closing does not
// reset the connection before the client has read the answer.
constexpr milliseconds kLinger{1000};

// Waits for the socket to be ready for `events`, at most `time`; whether it is.
bool ready(int fd, short events, milliseconds time) {
    pollfd entry{fd, events, 0};
    const int waited = ::poll(&entry, 1, static_cast<int>(std::max<milliseconds::rep>(time.count(), 0)));
    return waited > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
}

std::string numericName(const sockaddr *address, socklen_t length, int &port) {
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    if (::getnameinfo(address, length, host.data(), host.size(), service.data(), service.size(),
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    port = std::atoi(service.data());
    return host.data();
}

void addressOf(int fd, bool peer, std::string &ip, int &port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto *generic = reinterpret_cast<sockaddr *>(&address);  // NOLINT(*-reinterpret-cast): the sockets API's own types
    if ((peer ? ::getpeername(fd, generic, &length) : ::getsockname(fd, generic, &length)) != 0) return;
    ip = numericName(generic, length, port);
}

bool headersIn(std::string_view bytes) {
    return bytes.find("\r\n\r\n") != std::string_view::npos || bytes.find("\n\n") != std::string_view::npos;
}

// Sends a whole answer of the server's own, if the socket takes it at once: a fresh connection's
// send buffer does, and a client that cannot take it is not waited for.
void sendAnswer(int fd, std::string_view status, std::string_view extra, std::string_view message) {
    const std::string body = "{\"error\":\"" + std::string(message) + "\"}\n";
    const std::string answer = "HTTP/1.1 " + std::string(status) +
                               "\r\nContent-Type: application/json\r\nConnection: close\r\n" + std::string(extra) +
                               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A connection read through a buffer that may start with bytes read before, each read bounded by
// the idle time, by the deadline of the request under way and by its body's bound.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int fd, std::string pending, const ConnectionLimits &limits)
        : fd_(fd), limits_(limits), buffer_(std::move(pending)) {}

    void startRequest() {
        deadline_ = Clock::now() + limits_.requestTime;
        consumed_ = 0;
        bodyEnd_ = SIZE_MAX;
        passed_.reset();
        ending_ = false;
    }
    void boundBody(std::size_t bytes) {
        bound_ = bytes;
        bodyEnd_ = consumed_ + bytes;
    }
    std::optional<std::size_t> passed() const { return passed_; }
    void end() { ending_ = true; }
    // Whether the connection must end: a read failed, or the request said so.
    bool ending() const { return ending_ || failed_; }
    bool requestWaiting() const { return headersIn(std::string_view(buffer_).substr(next_)); }
    std::string leftover() const { return buffer_.substr(next_); }

    bool is_readable() const override { return next_ < buffer_.size() || ready(fd_, POLLIN, readTime()); }
    bool is_writable() const override { return ready(fd_, POLLOUT, limits_.idleTime); }

    ssize_t read(char *ptr, size_t size) override {
        if (consumed_ >= bodyEnd_) {
            passed_ = bound_;
            failed_ = true;
            return -1;
        }
        if (next_ == buffer_.size()) {
            std::array<char, 4096> got{};
            const ssize_t count = ready(fd_, POLLIN, readTime()) ? ::recv(fd_, got.data(), got.size(), 0) : -1;
            if (count <= 0) {
                failed_ = true;
                return count;
            }
            buffer_.assign(got.data(), static_cast<std::size_t>(count));
            next_ = 0;
        }
        const std::size_t taken = std::min({size, buffer_.size() - next_, bodyEnd_ - consumed_});
        std::memcpy(ptr, buffer_.data() + next_, taken);
        next_ += taken;
        consumed_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char *ptr, size_t size) override {
        if (!is_writable()) return -1;
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { addressOf(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    milliseconds readTime() const {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
        return std::min(limits_.idleTime, left);
    }

    int fd_;
    ConnectionLimits limits_;
    Clock::time_point deadline_ = Clock::now();
    std::string buffer_;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;  // of the request under way
    std::size_t bodyEnd_ = SIZE_MAX;
    std::size_t bound_ = 0;
    std::optional<std::size_t> passed_;
    bool ending_ = false;
    bool failed_ = false;
};

// The stream of the request being served on this thread, for the handlers.
thread_local DeadlineStream *current = nullptr;

// The library's queue of connections: each is handed on as it is accepted, on the accepting thread.
class HandOn final : public httplib::TaskQueue {
public:
    explicit HandOn(std::function<void()> stop) : stop_(std::move(stop)) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { stop_(); }

private:
    std::function<void()> stop_;
};

}  // namespace

// Every connection open: one thread reads the requests' lines and headers of all of them, workers
// serve the requests whose headers are in.
class GuardedHttp::Connections {
public:
    Connections(const ConnectionLimits &limits, GuardedHttp &http)
        : limits_(limits), http_(http), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (wake_ < 0) throw std::runtime_error("cannot make an event to wake the server's threads");
        poller_ = std::thread([this] { poll(); });
        for (int i = 0; i < limits.workers; ++i) workers_.emplace_back([this] { work(); });
    }
    ~Connections() {
        stop();
        ::close(wake_);
    }
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;

    void adopt(int fd) {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            arrived_.push_back(fd);
        }
        wake();
    }

    // Ends the connections waiting; those being served, or waiting for a worker, are served to the end.
    void stop() {
        {
            const std::lock_guard lock(mutex_);
            if (stopping_ && !poller_.joinable()) return;
            stopping_ = true;
        }
        wake();
        workable_.notify_all();
        if (poller_.joinable()) poller_.join();
        for (std::thread &worker : workers_) {
            if (worker.joinable()) worker.join();
        }
        for (const int fd : arrived_) ::close(fd);
        arrived_.clear();
        for (const Connection &connection : open_) ::close(connection.fd);
        open_.clear();
    }

private:
    struct Connection {
        enum class State : uint8_t { Waiting, Queued, Served, Closing };
        int fd = -1;
        std::string address;
        State state = State::Waiting;
        std::string pending;          // read and not served yet
        std::size_t served = 0;       // requests answered on it
        Clock::time_point since;      // of its state: the longest waiting is dropped first
        Clock::time_point firstByte;  // Waiting with nothing pending: the next request's first byte comes by then
        Clock::time_point deadline;   // Waiting: its headers' end; Closing: the end of reading away

        bool idle() const { return state == State::Waiting && pending.empty() && served > 0; }
        Clock::time_point due() const {
            return state == State::Waiting && pending.empty() ? std::min(firstByte, deadline) : deadline;
        }
        void wait(Clock::time_point now, const ConnectionLimits &limits) {
            state = State::Waiting;
            since = now;
            firstByte = now + limits.idleTime;
            deadline = now + limits.headerTime;
        }
    };
    using Iterator = std::list<Connection>::iterator;

    void wake() const {
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }

    void closing(Connection &connection, Clock::time_point now) {
        ::shutdown(connection.fd, SHUT_WR);
        connection.state = Connection::State::Closing;
        connection.since = now;
        connection.deadline = now + kLinger;
    }

    // The connection to drop for a new one: the first that is closing, else the longest idle, else
    // the one that has been sending its headers longest; none when all are being served.
    std::optional<Iterator> dropped(const std::string *address) {
        std::optional<Iterator> best;
        const auto rank = [](const Connection &c) {
            if (c.state == Connection::State::Closing) return 0;
            if (c.idle()) return 1;
            return c.state == Connection::State::Waiting ? 2 : 3;
        };
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if ((address != nullptr && it->address != *address) || rank(*it) == 3) continue;
            if (!best || rank(*it) < rank(**best) || (rank(*it) == rank(**best) && it->since < (*best)->since))
                best = it;
        }
        return best;
    }

    void take(int fd, Clock::time_point now) {
        std::string address;
        int port = 0;
        addressOf(fd, true, address, port);
        const auto fromThere = static_cast<int>(
            std::count_if(open_.begin(), open_.end(), [&](const Connection &c) { return c.address == address; }));
        const bool full = fromThere >= limits_.perAddress || static_cast<int>(open_.size()) >= limits_.open;
        const std::optional<Iterator> drop =
            full ? dropped(fromThere >= limits_.perAddress ? &address : nullptr) : std::nullopt;
        if (drop) {
            ::close((*drop)->fd);
            open_.erase(*drop);
        }
        Connection &connection = open_.emplace_back();
        connection.fd = fd;
        connection.address = std::move(address);
        if (full && !drop) {
            sendAnswer(fd, "503 Service Unavailable", "Retry-After: 5\r\n", "the server is busy: too many connections");
            closing(connection, now);
            return;
        }
        // Answers go out as written: no waiting for the client's acknowledgement of the last packet.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connection.wait(now, limits_);
    }

    // Reads what came on a waiting connection; whether it is still open.
    bool readFrom(Connection &connection, Clock::time_point now) {
        std::array<char, 4096> got{};
        const ssize_t count = ::recv(connection.fd, got.data(), got.size(), MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (count <= 0) return false;
        if (connection.state == Connection::State::Closing) return true;
        connection.pending.append(got.data(), static_cast<std::size_t>(count));
        if (headersIn(connection.pending)) {
            if (queued_.size() + served_ >= 2 * static_cast<std::size_t>(limits_.workers)) {
                sendAnswer(connection.fd, "503 Service Unavailable", "Retry-After: 5\r\n",
                           "the server is busy: too many requests");
                closing(connection, now);
                return true;
            }
            connection.state = Connection::State::Queued;
            queued_.push_back(&connection);
            workable_.notify_one();
        } else if (connection.pending.size() > kHeaderBytes) {
            sendAnswer(connection.fd, "431 Request Header Fields Too Large", "",
                       "the request's line and headers are longer than " + std::to_string(kHeaderBytes) + " bytes");
            closing(connection, now);
        }
        return true;
    }

    void poll() {
        std::vector<pollfd> entries;
        std::vector<Iterator> polled;
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            Clock::time_point now = Clock::now();
            for (const int fd : arrived_) take(fd, now);
            arrived_.clear();
            entries.assign(1, pollfd{wake_, POLLIN, 0});
            polled.clear();
            Clock::time_point next = Clock::time_point::max();
            for (auto it = open_.begin(); it != open_.end(); ++it) {
                if (it->state != Connection::State::Waiting && it->state != Connection::State::Closing) continue;
                entries.push_back({it->fd, POLLIN, 0});
                polled.push_back(it);
                next = std::min(next, it->due());
            }
            lock.unlock();
            const auto left = next == Clock::time_point::max()
                                  ? -1
                                  : std::max<int64_t>(0, std::chrono::ceil<milliseconds>(next - now).count());
            (void)::poll(entries.data(), entries.size(), static_cast<int>(left));
            uint64_t count = 0;
            (void)!::read(wake_, &count, sizeof count);
            lock.lock();
            now = Clock::now();
            for (std::size_t i = 0; i < polled.size(); ++i) {
                Connection &connection = *polled[i];
                const bool open =
                    (entries[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0 || readFrom(connection, now);
                const bool waiting =
                    connection.state == Connection::State::Waiting || connection.state == Connection::State::Closing;
                if (!open || (waiting && now >= connection.due())) {
                    ::close(connection.fd);
                    open_.erase(polled[i]);
                }
            }
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            workable_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (queued_.empty()) return;
            Connection &connection = *queued_.front();
            queued_.pop_front();
            connection.state = Connection::State::Served;
            ++served_;
            lock.unlock();
            const bool kept = http_.serve(connection.fd, connection.pending, connection.served);
            lock.lock();
            --served_;
            const Clock::time_point now = Clock::now();
            if (kept && !stopping_) {
                connection.wait(now, limits_);
            } else {
                closing(connection, now);
            }
            wake();
        }
    }

    ConnectionLimits limits_;
    GuardedHttp &http_;
    int wake_;
    std::mutex mutex_;
    std::condition_variable workable_;
    bool stopping_ = false;
    std::vector<int> arrived_;
    std::list<Connection> open_;
    std::deque<Connection *> queued_;
    std::size_t served_ = 0;
    std::thread poller_;
    std::vector<std::thread> workers_;
};

GuardedHttp::GuardedHttp(const ConnectionLimits &limits)
    : limits_(limits), connections_(std::make_unique<Connections>(limits, *this)) {
    // httplib takes ownership of the queue it is given, and shuts it down once it stops listening.
    new_task_queue = [this]() -> httplib::TaskQueue * { return new HandOn([this] { connections_->stop(); }); };
    // A response that cannot be written within the idle time ends the connection.
    const auto idle = std::chrono::duration_cast<std::chrono::microseconds>(limits.idleTime);
    set_write_timeout(idle);
    set_read_timeout(idle);
}

GuardedHttp::~GuardedHttp() = default;

void GuardedHttp::widenBacklog() const {
    // Listening again on a listening socket sets its backlog anew.
    // The bounds on connections are kept as they are accepted, so the backlog may be the system's most.
    if (svr_sock_ != INVALID_SOCKET) (void)::listen(svr_sock_, SOMAXCONN);
}

void GuardedHttp::boundBody(std::size_t bytes) {
    if (current != nullptr) current->boundBody(bytes);
}

std::optional<std::size_t> GuardedHttp::boundPassed() { return current != nullptr ? current->passed() : std::nullopt; }

void GuardedHttp::endWithAnswer() {
    if (current != nullptr) current->end();
}

bool GuardedHttp::process_and_close_socket(socket_t sock) {
    connections_->adopt(sock);
    return true;
}

bool GuardedHttp::serve(int fd, std::string &pending, std::size_t &served) {
    DeadlineStream stream(fd, std::move(pending), limits_);
    current = &stream;
    bool kept = true;
    // Pipelined requests, read with the first, are served in order before the connection waits again.
    do {
        stream.startRequest();
        ++served;
        const bool last = served >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
        bool closed = false;
        kept = process_request(stream, last, closed, nullptr) && !closed && !last && !stream.ending();
    } while (kept && stream.requestWaiting());
    current = nullptr;
    pending = stream.leftover();
    return kept;
}

}  // namespace epd::web
