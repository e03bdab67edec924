/*
 * Plays a fixed script of bytes, pauses and silences to each client over plain TCP, for answers a
 * proper HTTP server would not give. One thread accepts and answers connections in turn, so a
 * client has to wait until the one before it is finished. Request heads are kept under a mutex for
 * the test to read, and `stopping_` ends the polling loops. Two helpers cover servers that cannot
 * be reached: one that never completes a connection and a port where nobody listens.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <stdexcept>
#include <thread>

namespace quorvane::testing {
namespace {

int open_loopback_listener(int& port, int backlog = 16) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("RawTcpResponder: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which `getsockname` reads back below.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("RawTcpResponder: cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // `MSG_NOSIGNAL` turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

// The socket listens before the thread starts, so a client may connect as soon as the constructor
// returns.
RawTcpResponder::RawTcpResponder(std::vector<RawStep> script) : script_(std::move(script)) {
    listener_ = open_loopback_listener(port_);
    thread_ = std::thread([this] { serve(); });
}

RawTcpResponder::~RawTcpResponder() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // The thread must be finished before the listener is closed, because the descriptor number
    // could be reused while it still polls. A scripted pause is slept to its end, so the join can
    // take that long.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string RawTcpResponder::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawTcpResponder::request_heads() const {
    std::lock_guard lock(heads_mutex_);
    return heads_;
}

void RawTcpResponder::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit lets the loop notice `stopping_` when no client comes.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        answer(client);
        ::close(client);
    }
}

void RawTcpResponder::answer(int client) {
    std::string head;
    char buffer[4096];
    // Reads up to the blank line that ends a request head, or stops at about 64 KiB, after 5
    // seconds without data, or when the client closes. Whatever arrived is recorded, even an
    // incomplete or empty head.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd waiting{client, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0) break;
        ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    {
        std::lock_guard lock(heads_mutex_);
        heads_.push_back(head);
    }
    for (const RawStep& step : script_) {
        // Keeps the connection open and sends nothing, discarding what the client writes, until it
        // hangs up or the responder is destroyed. Steps after a silent one are never reached.
        if (step.silent) {
            while (!stopping_) {
                pollfd waiting{client, POLLIN, 0};
                if (::poll(&waiting, 1, 50) <= 0) continue;
                if (::recv(client, buffer, sizeof buffer, 0) <= 0) return;  // the client hung up
            }
            return;
        }
        if (step.pause_before.count() > 0) std::this_thread::sleep_for(step.pause_before);
        if (!send_all(client, step.bytes)) return;
    }
    ::shutdown(client, SHUT_WR);
}

UnansweredListener::UnansweredListener() {
    // With a backlog of 0, Linux queues a single finished connection. The filler takes that place
    // and nobody accepts it, so a later client's connect gets no reply and runs into its own
    // timeout.
    listener_ = open_loopback_listener(port_, 0);
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("UnansweredListener: cannot fill the accept queue");
}

UnansweredListener::~UnansweredListener() {
    ::close(filler_);
    ::close(listener_);
}

std::string UnansweredListener::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Once the listener is closed, connecting to the port is refused, as long as no other program
// takes it meanwhile.
int unused_loopback_port() {
    int port = 0;
    int fd = open_loopback_listener(port);
    ::close(fd);
    return port;
}

}  // namespace quorvane::testing
