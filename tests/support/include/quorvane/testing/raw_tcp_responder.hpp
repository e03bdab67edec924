#pragma once

// A loopback TCP listener that answers every connection with a script of raw
// bytes, for answers an HTTP server library would refuse to produce (a
// Content-Length of -5, a 204 that carries a body, a body cut short, a
// connection closed before any answer). It reads the request head, then
// plays each step in order and closes the connection.
//
//   RawTcpResponder raw{{RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc")}};
//   fetch(raw.url("/package"));

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvane::testing {

struct RawStep {
    std::string bytes;
    std::chrono::milliseconds pause_before{0};

    static RawStep send(std::string bytes) { return {std::move(bytes), {}}; }
    static RawStep send_after(std::chrono::milliseconds pause, std::string bytes) {
        return {std::move(bytes), pause};
    }
    // Keeps the connection open and sends nothing more until the client
    // hangs up or the responder is destroyed.
    static RawStep stay_silent() { return {{}, {}, true}; }

    bool silent = false;
};

class RawTcpResponder {
public:
    explicit RawTcpResponder(std::vector<RawStep> script);
    ~RawTcpResponder();
    RawTcpResponder(const RawTcpResponder&) = delete;
    RawTcpResponder& operator=(const RawTcpResponder&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const;
    std::size_t connections() const { return connections_.load(); }
    // Request heads received so far (each up to and including the blank line).
    std::vector<std::string> request_heads() const;

private:
    void serve();
    void answer(int client);

    std::vector<RawStep> script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> connections_{0};
    mutable std::mutex heads_mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

// A loopback listener whose one-place accept queue is already taken and
// which never accepts: a client's connect attempt hangs, as towards a host
// that drops packets.
class UnansweredListener {
public:
    UnansweredListener();
    ~UnansweredListener();
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    std::string url(std::string_view path) const;

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// Returns a loopback port on which nothing listens, for connection-refused
// cases. Another process could take it in between; on a test machine that
// is rare enough.
int unused_loopback_port();

}  // namespace quorvane::testing
