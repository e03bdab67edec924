#pragma once

// A real HTTP or HTTPS server on 127.0.0.1, on a free port, answering from a
// background thread until it is destroyed.
//
//   quorvane::testing::LocalServer server;                       // plain HTTP
//   quorvane::testing::LocalServer tls{Transport::Https};         // test CA, see test_tls.hpp
//   server.serve_bytes("/latest.json", R"({"version":"0.2.0"})", "application/json");
//   server.serve_status("/gone", 404);
//   server.serve_chunks("/package", {"abc", "def"});               // chunked, one flush each
//   auto first = server.serve_redirect_chain("/hop", 3, server.url("/latest.json"));
//   server.handle("/custom", [](const httplib::Request&, httplib::Response& res) { ... });
//   fetch(server.url("/latest.json"));
//   server.requests();                                             // what arrived, in order
//
// Handlers can be added at any time, also while requests are served. A path
// without a handler gets the fallback handler (handle_unmatched), or 404. A
// request whose target is an absolute URL (as a client sends to an HTTP
// proxy) keeps that URL as its path, so a LocalServer can stand in for a
// proxy. Requests the server cannot route (CONNECT) are recorded too.

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvane::testing {

enum class Transport {
    Http,
    Https,           // certificate for 127.0.0.1 and localhost
    HttpsOtherHost,  // certificate for other-host.test only, same CA
};

struct RecordedRequest {
    std::string method;
    std::string path;     // as received; an absolute URL for proxy requests
    std::string target;   // raw request target
    std::string version;  // "HTTP/1.1"
    httplib::Headers headers;
    std::string body;

    bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string header(const std::string& name) const;
};

class LocalServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LocalServer(Transport transport = Transport::Http);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string origin() const;
    std::string url(std::string_view path) const;
    // host:port, for proxy variables.
    std::string authority() const;

    void handle(std::string path, Handler handler);
    void handle_unmatched(Handler handler);

    void serve_bytes(std::string path, std::string body,
                     std::string content_type = "application/octet-stream", int status = 200);
    void serve_status(std::string path, int status, std::string body = {});
    // Chunked transfer encoding; each chunk is written and flushed on its own
    // with a pause before the next, so a client reads them as separate pieces.
    void serve_chunks(std::string path, std::vector<std::string> chunks,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(50),
                      std::string content_type = "application/octet-stream");
    // A chunked body that never ends: blocks of `fill` are sent until the
    // client hangs up. With announced_length, a Content-Length header of
    // that (untrue) value is sent instead and the body still never ends.
    void serve_endless(std::string path, std::optional<std::uint64_t> announced_length = std::nullopt,
                       char fill = 'x');
    // Registers prefix/0 ... prefix/(count-1); each answers `status` with a
    // Location to the next, the last one to final_url. Returns the URL of
    // the first hop. count is the number of redirects a client follows.
    std::string serve_redirect_chain(const std::string& prefix, int count, const std::string& final_url,
                                     int status = 302);

    std::vector<RecordedRequest> requests() const;
    std::size_t count_requests(std::string_view path) const;

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);
    void record(const httplib::Request& request);

    Transport transport_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::map<std::string, Handler, std::less<>> handlers_;
    Handler unmatched_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace quorvane::testing
