#pragma once

// One package served over HTTPS on 127.0.0.1 the way a real server serves
// it (ETag, ranges with If-Range) and the ways broken ones do: it can drop
// the connection part-way, fail with a status, send the whole package to a
// range request, refuse ranges with 416, send a part that starts elsewhere,
// or change its validator. Each request is recorded with what was sent.
//
//   quorvane::testing::PackageServer server(package_bytes);
//   server.drop_next_after(package_bytes.size() * 6 / 10);
//   download(server.url());
//   server.served();  // the Range and If-Range of each request, the bytes sent

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/testing/local_server.hpp"

namespace quorvane::testing {

class PackageServer {
public:
    enum class Ranges {
        Honour,          // 206 with the rest, when If-Range matches
        Ignore,          // always 200 with everything
        Refuse,          // 416 to every range request
        StartElsewhere,  // 206 whose Content-Range names another start
    };

    struct Served {
        std::optional<std::string> range;
        std::optional<std::string> if_range;
        int status = 0;
        std::uint64_t body_bytes = 0;  // sent before the answer ended
    };

    explicit PackageServer(std::string package, Transport transport = Transport::Https);
    ~PackageServer();

    std::string url() const { return server_.url("/package"); }
    const std::string& package() const { return package_; }

    void set_ranges(Ranges ranges);
    // An empty tag sends none; Last-Modified is never sent.
    void set_etag(std::string etag);
    // The next `count` answers end (the connection closed) once `bytes` of
    // their body have been sent.
    void drop_next_after(std::uint64_t bytes, int count = 1);
    // The next `count` requests are answered with `status` and no package.
    void fail_next_with(int status, int count = 1);
    // Every answer ends after `bytes` of body until this is called again
    // with nothing.
    void drop_every_answer_after(std::optional<std::uint64_t> bytes);

    // The next answer stops once `bytes` of its body have been sent and
    // waits, its connection open, until release_hold() or the server's end.
    void hold_next_after(std::uint64_t bytes);
    // Whether an answer is held, waiting at most `limit` for one to be.
    bool wait_until_held(std::chrono::seconds limit);
    void release_hold();

    std::vector<Served> served() const;
    std::uint64_t body_bytes_sent() const;

private:
    void answer(const httplib::Request& request, httplib::Response& response);

    std::string package_;
    LocalServer server_;
    mutable std::mutex mutex_;
    Ranges ranges_ = Ranges::Honour;
    std::string etag_ = "\"package-1\"";
    std::optional<std::uint64_t> drop_after_;
    int drops_left_ = 0;
    std::optional<std::uint64_t> drop_always_after_;
    int failure_status_ = 0;
    int failures_left_ = 0;
    std::vector<Served> served_;
    std::optional<std::uint64_t> hold_after_;
    bool holding_ = false;
    bool released_ = false;
    std::condition_variable hold_changed_;
};

}  // namespace quorvane::testing
