#include "updates/http/http_client.hpp"

#include <curl/curl.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>
#include <mutex>

#include "updates/http/content_length.hpp"
#include "updates/http/proxy_selection.hpp"
#include "updates/http/resolver_failover.hpp"
#include "updates/http/stall_watch.hpp"
#include "updates/http/system_certificate_checks.hpp"
#include "updates/http/url_escapes.hpp"

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION must name the project version"
#endif

namespace quorvane::updates::http {
namespace {

void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct UrlHandleDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::string> url_part(const std::string& url, CURLUPart part) {
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    char* text = nullptr;
    if (curl_url_get(handle.get(), part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    std::string result(text);
    curl_free(text);
    return result;
}

// The absolute URL a Location value points to, seen from `base`.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& reference) {
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::string escaped = escape_url_text(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, escaped.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

bool same_origin(const std::string& left, const std::string& right) {
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        if (url_part(left, part) != url_part(right, part)) return false;
    }
    return true;
}

// Credentials meant for one server must not follow a redirect to another.
Headers without_credentials(const Headers& headers) {
    Headers kept;
    for (const auto& header : headers) {
        if (equals_ignoring_case(header.first, "Authorization") ||
            equals_ignoring_case(header.first, "Cookie") ||
            equals_ignoring_case(header.first, "Proxy-Authorization")) {
            continue;
        }
        kept.push_back(header);
    }
    return kept;
}

HeaderList build_header_list(const Headers& headers) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
        // curl drops "Name:" with nothing after it; "Name;" sends it empty.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* extended = curl_slist_append(list, line.c_str());
        if (extended == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = extended;
    }
    return HeaderList(list);
}

// Why a hop's transfer was stopped from inside a callback.
enum class Stop {
    None,
    Skipped,           // the caller did not want the body
    Complete,          // the announced length has arrived
    Redirect,          // a redirect we follow ourselves
    UnusableRedirect,  // a Location that cannot be resolved
    Failure,           // a callback of the caller threw
    TooLarge,          // the body passes the caller's ceiling
    Cancelled,         // the caller asked to stop
    Stalled,           // too few bytes arrived within a stall window
};

// Everything the callbacks of one hop see.
struct Hop {
    std::string url;
    const std::function<BodyDecision(const ResponseHead&)>* on_head = nullptr;
    const std::function<void(std::span<const std::byte>)>* on_piece = nullptr;
    std::uint64_t max_body_bytes = 0;
    StallWatch* stall_watch = nullptr;
    const std::function<bool()>* cancelled = nullptr;
    // For telling a wait for the answer that lasts.
    CURL* handle = nullptr;
    const HttpSettings* settings = nullptr;
    std::string host;
    StallWatch::Clock::time_point started;
    bool told_long_wait = false;
    curl_socket_t socket = CURL_SOCKET_BAD;  // the latest connection's

    ResponseHead head;
    bool head_delivered = false;               // the final response's head went to on_head
    std::optional<std::uint64_t> body_length;  // from Content-Length
    std::uint64_t received = 0;
    std::optional<std::string> redirect_to;
    Stop stop = Stop::None;
    std::exception_ptr failure;
};

void start_response(Hop& hop, std::string_view status_line) {
    hop.head.headers.clear();
    hop.head.reason.clear();
    hop.head.status = 0;
    // "HTTP/1.1 404 Not Found"
    auto first_blank = status_line.find(' ');
    if (first_blank == std::string_view::npos) return;
    std::string_view rest = status_line.substr(first_blank + 1);
    auto second_blank = rest.find(' ');
    std::string_view code = rest.substr(0, second_blank);
    long status = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return;
        status = status * 10 + (c - '0');
    }
    hop.head.status = status;
    if (second_blank != std::string_view::npos)
        hop.head.reason = std::string(trim(rest.substr(second_blank + 1)));
}

// libcurl is told to ignore Content-Length, because it rejects values such
// as -5 outright where they should only mean "length unknown"; the body is
// framed here instead. A chunked body carries its own framing.
std::optional<std::uint64_t> announced_body_length(const ResponseHead& head) {
    if (head.status == 204 || head.status == 304 || head.header("Transfer-Encoding")) return std::nullopt;
    auto value = head.header("Content-Length");
    return value ? parse_content_length(*value) : std::nullopt;
}

// Returns false to stop the transfer.
bool finish_head(Hop& hop) {
    long status = hop.head.status;
    if (status >= 100 && status < 200) return true;  // an interim answer; the real one follows
    if (auto location = hop.head.header("Location");
        status >= 300 && status < 400 && status != 304 && location) {
        hop.redirect_to = resolve_reference(hop.url, *location);
        hop.stop = hop.redirect_to ? Stop::Redirect : Stop::UnusableRedirect;
        return false;  // a redirect's own body is of no interest
    }
    hop.head.url = hop.url;
    hop.head_delivered = true;
    hop.body_length = announced_body_length(hop.head);
    if ((*hop.on_head)(hop.head) == BodyDecision::Skip) {
        hop.stop = Stop::Skipped;
        return false;
    }
    // Refused before a single byte of it is read or stored.
    if (hop.body_length && *hop.body_length > hop.max_body_bytes) {
        hop.stop = Stop::TooLarge;
        return false;
    }
    if (hop.body_length == 0) {
        hop.stop = Stop::Complete;
        return false;
    }
    return true;
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const size_t length = size * count;
    hop.stall_watch->count(length);
    std::string_view line(data, length);
    try {
        if (hop.head_delivered) return length;  // trailers after a chunked body
        if (line.starts_with("HTTP/")) {
            start_response(hop, trim(line));
        } else if (trim(line).empty()) {
            if (!finish_head(hop)) return 0;
        } else if ((line.front() == ' ' || line.front() == '\t') && !hop.head.headers.empty()) {
            hop.head.headers.back().second += " " + std::string(trim(line));
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            hop.head.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                          std::string(trim(line.substr(colon + 1))));
        }
    } catch (...) {
        hop.failure = std::current_exception();
        hop.stop = Stop::Failure;
        return 0;
    }
    return length;
}

bool cancel_requested(Hop& hop) {
    if (!*hop.cancelled || !(*hop.cancelled)()) return false;
    hop.stop = Stop::Cancelled;
    return true;
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const size_t length = size * count;
    hop.stall_watch->count(length);
    if (!hop.head_delivered) return length;
    size_t kept = length;
    if (hop.body_length) {
        // Bytes past the announced length are not part of this response.
        kept = static_cast<size_t>(std::min<std::uint64_t>(length, *hop.body_length - hop.received));
    }
    if (cancel_requested(hop)) return 0;
    if (kept > hop.max_body_bytes - hop.received) {
        hop.stop = Stop::TooLarge;
        return 0;
    }
    try {
        if (kept > 0)
            (*hop.on_piece)(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), kept));
    } catch (...) {
        hop.failure = std::current_exception();
        hop.stop = Stop::Failure;
        return 0;
    }
    hop.received += kept;
    if (hop.body_length && hop.received == *hop.body_length) {
        hop.stop = Stop::Complete;
        return 0;
    }
    return length;
}

int note_socket(void* user, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Hop*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// Where a connection that has not answered yet is stuck. libcurl records
// the connect time only once TLS is up too, so whether the TCP connection
// stands is asked of the socket itself.
std::string connection_stage(const Hop& hop) {
    curl_off_t sent = 0;
    curl_easy_getinfo(hop.handle, CURLINFO_PRETRANSFER_TIME_T, &sent);
    if (sent != 0) return "waiting for the answer";
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    const bool tcp_up = hop.socket != CURL_SOCKET_BAD &&
                        getpeername(hop.socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
    if (!tcp_up) return "connecting";
    return hop.url.starts_with("https:") ? "TLS handshake" : "waiting for the answer";
}

void tell_long_wait(Hop& hop, StallWatch::Clock::time_point now) {
    const HttpSettings& settings = *hop.settings;
    if (hop.told_long_wait || hop.head_delivered || !settings.on_wait ||
        now - hop.started < settings.limits.long_wait)
        return;
    hop.told_long_wait = true;
    try {
        settings.on_wait(
            TransportWait{TransportWait::Kind::StillWaiting, hop.host, {}, connection_stage(hop)});
    } catch (...) {
        // Telling about the wait must not end the transfer.
    }
}

}  // namespace

int on_transfer_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& hop = *static_cast<Hop*>(user);
    if (cancel_requested(hop)) return 1;
    tell_long_wait(hop, StallWatch::Clock::now());
    if (!hop.stall_watch->stalled(StallWatch::Clock::now())) return 0;
    hop.stop = Stop::Stalled;
    return 1;
}

std::string user_agent() { return std::string("quorvane-updater/") + QUORVANE_VERSION; }

std::optional<std::string> ResponseHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

Headers with_default_header(Headers headers, std::string_view name, std::string_view value) {
    bool present = std::any_of(headers.begin(), headers.end(),
                               [&](const auto& header) { return equals_ignoring_case(header.first, name); });
    if (!present) headers.emplace_back(std::string(name), std::string(value));
    return headers;
}

struct Client::State {
    // Declared before the handle, so the handle that uses it goes first.
    SharedDnsCache dns_cache;
    EasyHandle handle;
    HttpSettings settings;
    char error_buffer[CURL_ERROR_SIZE] = {};
};

Client::Client(std::unique_ptr<State> state) : state_(std::move(state)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

std::expected<Client, HttpError> Client::create(const HttpSettings& settings) {
    initialise_curl_once();
    auto state = std::make_unique<State>();
    state->settings = settings;
    state->handle.reset(curl_easy_init());
    CURL* handle = state->handle.get();
    if (handle == nullptr)
        return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt, "curl_easy_init failed"});

    const std::string agent = user_agent();
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK;
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, state->error_buffer);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_USERAGENT, agent.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    // No overall time-out: a large package on a slow line may take hours.
    // Stuck transfers are caught by the stall watch instead.
    set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::clamp<std::int64_t>(settings.limits.connect_timeout.count(), 1, INT_MAX)));
    set(CURLOPT_TIMEOUT_MS, 0L);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &on_transfer_progress);
    set(CURLOPT_SSL_VERIFYPEER, settings.accept_invalid_certs ? 0L : 1L);
    set(CURLOPT_SSL_VERIFYHOST, settings.accept_invalid_hostnames || settings.accept_invalid_certs ? 0L : 2L);
    set(CURLOPT_SSL_OPTIONS, system_certificate_checks);
    if (settings.ca_bundle_for_tests) {
        set(CURLOPT_CAINFO, settings.ca_bundle_for_tests->c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // libcurl's largest receive buffer: a package of hundreds of MiB then
    // takes a few thousand reads and body callbacks instead of tens of
    // thousands of 16 KiB ones.
    set(CURLOPT_BUFFERSIZE, 512L * 1024);
    set(CURLOPT_HEADERFUNCTION, &on_header_line);
    set(CURLOPT_WRITEFUNCTION, &on_body_piece);
    if (!ok)
        return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt, "curl_easy_setopt failed"});
    return Client(std::move(state));
}

std::expected<ResponseHead, HttpError> Client::get_streaming(
    const std::string& url, const Headers& headers, std::uint64_t max_body_bytes,
    const std::function<BodyDecision(const ResponseHead&)>& on_head,
    const std::function<void(std::span<const std::byte>)>& on_piece) {
    CURL* handle = state_->handle.get();
    const TransferLimits& limits = state_->settings.limits;
    Headers hop_headers = headers;
    std::string current = url;
    bool on_https = false;
    for (int redirects = 0;; ++redirects) {
        if (redirects > 0 && !same_origin(url, current)) hop_headers = without_credentials(headers);
        HeaderList header_list = build_header_list(hop_headers);
        if (!hop_headers.empty() && !header_list) {
            return std::unexpected(HttpError{HttpErrorKind::Builder, current, "out of memory"});
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());

        std::optional<std::string> scheme = url_part(current, CURLUPART_SCHEME);
        if (!scheme || (*scheme != "http" && *scheme != "https")) {
            HttpErrorKind kind = redirects == 0 ? HttpErrorKind::Builder : HttpErrorKind::Redirect;
            return std::unexpected(HttpError{kind, current, "not an http or https URL"});
        }
        if (*scheme != "https" && on_https && !state_->settings.allow_insecure_transport) {
            return std::unexpected(HttpError{HttpErrorKind::Redirect, current, "redirect leaves https"});
        }
        on_https = *scheme == "https";
        ProxyChoice proxy = choose_proxy(*scheme, state_->settings.proxy);

        StallWatch stall_watch(limits.stall_window, limits.stall_minimum_bytes, StallWatch::Clock::now());
        Hop hop;
        hop.url = current;
        hop.on_head = &on_head;
        hop.on_piece = &on_piece;
        hop.max_body_bytes = max_body_bytes;
        hop.stall_watch = &stall_watch;
        hop.cancelled = &state_->settings.cancelled;
        hop.handle = handle;
        hop.settings = &state_->settings;
        hop.host = url_part(current, CURLUPART_HOST).value_or(current);
        state_->error_buffer[0] = '\0';
        curl_easy_setopt(handle, CURLOPT_URL, current.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
        curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &note_socket);
        curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &hop);

        const ResolvedTransfer transfer = perform_through_resolvers(
            handle, TransferRoute{current, proxy.proxy, proxy.no_proxy}, state_->settings,
            process_resolver_memory(), state_->dns_cache, [&] {
                hop.started = StallWatch::Clock::now();
                stall_watch = StallWatch(limits.stall_window, limits.stall_minimum_bytes, hop.started);
            });
        if (transfer.cancelled)
            return std::unexpected(HttpError{HttpErrorKind::Cancelled, current, "cancelled"});
        if (transfer.no_resolver)
            return std::unexpected(HttpError{HttpErrorKind::Request, current, *transfer.no_resolver});
        const CURLcode result = transfer.result;
        if (hop.failure) std::rethrow_exception(hop.failure);
        std::string detail =
            state_->error_buffer[0] != '\0' ? state_->error_buffer : curl_easy_strerror(result);

        switch (hop.stop) {
            case Stop::Skipped:
            case Stop::Complete:
                return hop.head;
            case Stop::UnusableRedirect:
                return std::unexpected(HttpError{HttpErrorKind::Redirect, current, "unusable Location"});
            case Stop::TooLarge:
                return std::unexpected(
                    HttpError{HttpErrorKind::TooLarge, current,
                              "body larger than " + std::to_string(max_body_bytes) + " bytes"});
            case Stop::Cancelled:
                return std::unexpected(HttpError{HttpErrorKind::Cancelled, current, "cancelled"});
            case Stop::Stalled:
                return std::unexpected(
                    HttpError{hop.head_delivered ? HttpErrorKind::Body : HttpErrorKind::Request, current,
                              "stalled: fewer than " + std::to_string(limits.stall_minimum_bytes) +
                                  " bytes in " + std::to_string(limits.stall_window.count()) + " ms"});
            case Stop::Redirect:
            case Stop::None:
            case Stop::Failure:
                break;
        }
        if (hop.stop == Stop::None) {
            if (result != CURLE_OK) {
                HttpErrorKind kind = hop.head_delivered ? HttpErrorKind::Body : HttpErrorKind::Request;
                return std::unexpected(HttpError{kind, current, detail});
            }
            if (!hop.head_delivered) {
                return std::unexpected(HttpError{HttpErrorKind::Request, current, "no final response"});
            }
            if (hop.body_length && hop.received < *hop.body_length) {
                return std::unexpected(
                    HttpError{HttpErrorKind::Body, current, "connection closed before the announced length"});
            }
            return hop.head;
        }
        if (redirects == max_redirects) {
            return std::unexpected(
                HttpError{HttpErrorKind::Redirect, *hop.redirect_to, "too many redirects"});
        }
        current = *hop.redirect_to;
    }
}

std::expected<Response, HttpError> Client::get(const std::string& url, const Headers& headers,
                                               std::uint64_t max_body_bytes,
                                               const std::function<bool(const ResponseHead&)>& skip_body) {
    std::string body;
    auto head = get_streaming(
        url, headers, max_body_bytes,
        [&](const ResponseHead& response) {
            return skip_body && skip_body(response) ? BodyDecision::Skip : BodyDecision::Read;
        },
        [&](std::span<const std::byte> piece) {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        });
    if (!head) return std::unexpected(head.error());
    return Response{std::move(*head), std::move(body)};
}

}  // namespace quorvane::updates::http
