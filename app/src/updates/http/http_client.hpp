#pragma once

// A small blocking HTTP client over libcurl, one easy handle per client.
// Every request is HTTP/1.1, offers no compression, carries
// "User-Agent: quorvane-updater/<version>", verifies the server through the
// system's trust store, takes its proxy from the settings or else from the
// standard proxy variables and follows at most 10 redirects. A connection
// must be made within the connect time-out, a transfer that stalls (see
// TransferLimits) is ended, and a body may not pass the caller's ceiling.
//
// Redirects are followed here rather than inside libcurl so that each hop
// picks the proxy for its own scheme and only http/https targets are taken.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/http/http_error.hpp"
#include "updates/http/redirect_rule.hpp"
#include "updates/http/response_head.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates::http {

std::string user_agent();

struct Response {
    ResponseHead head;
    std::string body;  // empty when the body was skipped
};

enum class BodyDecision { Read, Skip };

class Client {
public:
    static std::expected<Client, HttpError> create(const HttpSettings& settings);

    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    ~Client();

    // GET url. on_head sees the final response's status line and headers
    // (after redirects) and decides whether the body is read at all; each
    // received piece of a read body then goes to on_piece as the network
    // delivers it. A failure after the head arrived is a Body error. A body
    // announced or grown past max_body_bytes is a TooLarge error; no piece
    // beyond the ceiling reaches on_piece.
    std::expected<ResponseHead, HttpError> get_streaming(
        const std::string& url, const Headers& headers, std::uint64_t max_body_bytes,
        const std::function<BodyDecision(const ResponseHead&)>& on_head,
        const std::function<void(std::span<const std::byte>)>& on_piece);

    // GET url and collect at most max_body_bytes of body, unless skip_body
    // says to skip it.
    std::expected<Response, HttpError> get(const std::string& url, const Headers& headers,
                                           std::uint64_t max_body_bytes,
                                           const std::function<bool(const ResponseHead&)>& skip_body = {});

private:
    struct State;
    explicit Client(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Adds `name: value` unless a header of that name (any case) is present.
Headers with_default_header(Headers headers, std::string_view name, std::string_view value);

}  // namespace quorvane::updates::http
