/*
 * Runs an httplib server on a loopback port in its own thread and answers from a table of handlers
 * that tests may change while it runs. A request is first recorded, then dispatched by exact path
 * to its handler, to the unmatched handler, or to a 404. The serve_ methods only register
 * handlers. One mutex guards the table and the recorded requests, because the server's threads and
 * the test's thread both use them.
 */
#include <algorithm>
#include <memory>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <stdexcept>

namespace quorvane::testing {

// A missing header and an empty one both give an empty string; has_header tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string{} : found->second;
}

LocalServer::LocalServer(Transport transport) : transport_(transport) {
    if (transport == Transport::Https) {
        server_ = std::make_unique<httplib::SSLServer>(test_server_certificate_path().c_str(),
                                                       test_server_key_path().c_str());
    } else if (transport == Transport::HttpsOtherHost) {
        server_ = std::make_unique<httplib::SSLServer>(test_other_host_certificate_path().c_str(),
                                                       test_other_host_key_path().c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // An SSLServer whose certificate or key did not load is reported here, before a port is bound.
    if (!server_->is_valid()) throw std::runtime_error("LocalServer: cannot load the test certificate");

    // Short keep-alive so that stopping never waits long for an idle client.
    server_->set_keep_alive_timeout(1);
    // Without it, a TLS answer written as several records waits on the
    // client's delayed acknowledgement for tens of milliseconds.
    server_->set_tcp_nodelay(true);
    // Runs ahead of routing, so requests that end in a 404 are recorded too. Unhandled lets the
    // routing go on to dispatch().
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        record(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto route = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    // One pattern catches every path, and dispatch() looks the path up itself. That is why
    // handlers can be added or replaced after the server has started.
    const std::string any_path = ".*";
    server_->Get(any_path, route);
    server_->Post(any_path, route);
    server_->Put(any_path, route);
    server_->Patch(any_path, route);
    server_->Delete(any_path, route);
    server_->Options(any_path, route);

    // The system picks a free port, so servers in parallel tests do not collide. Binding before
    // the thread starts makes the port known by the time the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("LocalServer: cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server_->is_running()) {
        thread_.detach();
        throw std::runtime_error("LocalServer: the server did not start");
    }
}

LocalServer::~LocalServer() {
    // stop() makes listen_after_bind() return, which lets the join finish. The join has to come
    // before the members go, since handlers running in the server use this object.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string LocalServer::origin() const {
    return std::string(transport_ == Transport::Http ? "http" : "https") + "://" + authority();
}

// Nothing is put between the origin and the path, so the path has to bring its own leading slash.
std::string LocalServer::url(std::string_view path) const { return origin() + std::string(path); }

std::string LocalServer::authority() const { return "127.0.0.1:" + std::to_string(port_); }

// A second handler for the same path replaces the first, also between two requests of one test.
void LocalServer::handle(std::string path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[std::move(path)] = std::move(handler);
}

void LocalServer::handle_unmatched(Handler handler) {
    std::lock_guard lock(mutex_);
    unmatched_ = std::move(handler);
}

// With a length, the answer carries it as Content-Length; without one, the body is chunked. The
// provider never calls sink.done(), so a chunked body goes on until the client leaves or the
// server stops.
void LocalServer::serve_endless(std::string path, std::optional<std::uint64_t> announced_length, char fill) {
    handle(std::move(path), [announced_length, fill](const httplib::Request&, httplib::Response& response) {
        // Shared by the copies of the provider, so one 64 KiB block is sent again and again and
        // the size of the body costs no memory.
        auto block = std::make_shared<std::string>(64 * 1024, fill);
        auto provider = [block](std::size_t, httplib::DataSink& sink) {
            // False, once the client has gone, makes httplib give up the answer.
            return sink.is_writable() && sink.write(block->data(), block->size());
        };
        if (announced_length) {
            response.set_content_provider(
                static_cast<std::size_t>(*announced_length), "application/octet-stream",
                [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return provider(offset, sink);
                });
        } else {
            response.set_chunked_content_provider("application/octet-stream", provider);
        }
    });
}

// The handler owns the body and can be run any number of times, giving the same answer to each
// request.
void LocalServer::serve_bytes(std::string path, std::string body, std::string content_type, int status) {
    handle(std::move(path), [body = std::move(body), content_type = std::move(content_type), status](
                                const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, content_type);
    });
}

void LocalServer::serve_status(std::string path, int status, std::string body) {
    handle(std::move(path),
           [status, body = std::move(body)](const httplib::Request&, httplib::Response& response) {
               response.status = status;
               // An empty body sets no content, so the answer does not claim a text/plain type.
               if (!body.empty()) response.set_content(body, "text/plain");
           });
}

void LocalServer::serve_chunks(std::string path, std::vector<std::string> chunks,
                               std::chrono::milliseconds pause, std::string content_type) {
    handle(std::move(path), [chunks = std::move(chunks), pause, content_type = std::move(content_type)](
                                const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(content_type,
                                              [chunks, pause](std::size_t index, httplib::DataSink& sink) {
                                                  // The provider is called again after each write; `index`
                                                  // counts bytes already sent, so keep our own position.
                                                  std::size_t sent = 0;
                                                  // For the chunks "ab" and "cde": index 0 sends "ab",
                                                  // index 2 skips one chunk and sends "cde" after the
                                                  // pause, and index 5 has passed both and ends the
                                                  // body.
                                                  std::size_t next = 0;
                                                  while (next < chunks.size() && sent < index)
                                                      sent += chunks[next++].size();
                                                  if (next == chunks.size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  // The first chunk goes out at once; the pause comes
                                                  // only between chunks.
                                                  if (next > 0) std::this_thread::sleep_for(pause);
                                                  return sink.write(chunks[next].data(), chunks[next].size());
                                              });
    });
}

// With prefix "/r" and count 3, /r/0 leads to /r/1, /r/1 to /r/2, and /r/2 to final_url. A count
// of 0 registers nothing and returns final_url itself.
std::string LocalServer::serve_redirect_chain(const std::string& prefix, int count,
                                              const std::string& final_url, int status) {
    for (int hop = 0; hop < count; ++hop) {
        std::string location = hop + 1 < count ? prefix + "/" + std::to_string(hop + 1) : final_url;
        handle(prefix + "/" + std::to_string(hop),
               [location, status](const httplib::Request&, httplib::Response& response) {
                   response.set_redirect(location, status);
               });
    }
    return count > 0 ? url(prefix + "/0") : final_url;
}

// Returns a copy, which stays unchanged while the server goes on recording. A request is in it
// before its handler runs, so a client that has its answer finds its request here.
std::vector<RecordedRequest> LocalServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Compares the path without the query string; the target of a recorded request keeps the query.
std::size_t LocalServer::count_requests(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                  [&](const RecordedRequest& r) { return r.path == path; }));
}

void LocalServer::record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(
        {request.method, request.path, request.target, request.version, request.headers, request.body});
}

void LocalServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    // The handler is copied under the lock and called after it is released. A slow handler
    // therefore holds up neither other requests nor requests(), and replacing it meanwhile does
    // not disturb the call in progress.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto found = handlers_.find(request.path);
        if (found != handlers_.end())
            handler = found->second;
        else
            handler = unmatched_;
    }
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
        response.set_content("not found", "text/plain");
    }
}

}  // namespace quorvane::testing
