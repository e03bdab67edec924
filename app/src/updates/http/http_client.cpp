/*
 * Performs GET requests with libcurl and follows redirects itself, so that each target is checked
 * and its headers are chosen before a request goes out. Client::get collects a body through
 * get_streaming, which uses one Hop per URL and lets run_hop point the reused handle at it. The
 * callbacks share that Hop; when they end a transfer on purpose they first note why in hop.stop,
 * because libcurl then reports just an aborted transfer. transfer_error judges the result from
 * that note. A Client serves one request at a time, since its handle, settings and error buffer
 * are shared by all its hops.
 */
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
#include <shell/trim.hpp>

#include "updates/http/content_length.hpp"
#include "updates/http/proxy_selection.hpp"
#include "updates/http/redirect_rule.hpp"
#include "updates/http/resolver_failover.hpp"
#include "updates/http/stall_watch.hpp"
#include "updates/http/system_certificate_checks.hpp"
#include "updates/http/transfer_outcome.hpp"

#ifndef QUORVANE_VERSION
#error "QUORVANE_VERSION must name the project version"
#endif

namespace quorvane::updates::http {
namespace {

// Threads that create clients at the same moment wait here until the one global initialisation is
// done.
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

// Null means either that there were no headers or that memory ran out; the caller tells them apart
// by looking at the headers.
HeaderList build_header_list(const Headers& headers) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
        // curl drops "Name:" with nothing after it; "Name;" sends it empty.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        // A failed append returns null and leaves the old list alive, so the result is kept apart
        // until it is known to be good; otherwise the list could not be freed.
        curl_slist* extended = curl_slist_append(list, line.c_str());
        if (extended == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = extended;
    }
    return HeaderList(list);
}

// Everything the callbacks of one hop see.
struct Hop {
    std::string url;
    const std::function<BodyDecision(const ResponseHead&)>* on_head = nullptr;
    const std::function<void(std::span<const std::byte>)>* on_piece = nullptr;
    std::uint64_t max_body_bytes = 0;
    StallWatch* stall_watch = nullptr;
    // Points to a function that may itself be empty, which means the transfer cannot be cancelled.
    const std::function<bool()>* cancelled = nullptr;
    // For telling a wait for the answer that lasts.
    CURL* handle = nullptr;
    const HttpSettings* settings = nullptr;
    std::string host;
    StallWatch::Clock::time_point started;
    bool told_long_wait = false;
    curl_socket_t socket = CURL_SOCKET_BAD;  // the latest connection's

    std::string head_text;  // the current response's head as it arrives
    ResponseHead head;
    bool head_delivered = false;               // the final response's head went to on_head
    std::optional<std::uint64_t> body_length;  // from Content-Length
    // Bytes handed to on_piece. It never exceeds max_body_bytes or a known body_length, and the
    // unsigned subtractions in on_body_piece rely on that.
    std::uint64_t received = 0;
    std::optional<std::string> redirect_to;
    // None means that no callback stopped the transfer and libcurl ended it by itself.
    TransferStop stop = TransferStop::None;
    // An exception from the caller's functions, kept while libcurl's C code unwinds and thrown
    // again by run_hop.
    std::exception_ptr failure;
};

// libcurl is told to ignore Content-Length, because it rejects values such
// as -5 outright where they should only mean "length unknown"; the body is
// framed here instead. A chunked body carries its own framing.
std::optional<std::uint64_t> announced_body_length(const ResponseHead& head) {
    // A 204 or 304 has no body whatever length it announces. Without a length here, libcurl
    // decides where the body ends.
    if (head.status == 204 || head.status == 304 || head.header("Transfer-Encoding")) return std::nullopt;
    auto value = head.header("Content-Length");
    return value ? parse_content_length(*value) : std::nullopt;
}

// Returns false to stop the transfer.
bool finish_head(Hop& hop) {
    long status = hop.head.status;
    if (status >= 100 && status < 200) return true;  // an interim answer; the real one follows
    // Redirects are dealt with before on_head is called, so the caller sees the final response
    // alone. A redirect whose target has no usable URL stops the transfer too, under its own
    // reason.
    if (const auto target = redirect_target(hop.head, hop.url)) {
        hop.redirect_to = target->url;
        hop.stop = hop.redirect_to ? TransferStop::Redirect : TransferStop::UnusableRedirect;
        return false;  // a redirect's own body is of no interest
    }
    hop.head.url = hop.url;
    hop.head_delivered = true;
    hop.body_length = announced_body_length(hop.head);
    if ((*hop.on_head)(hop.head) == BodyDecision::Skip) {
        hop.stop = TransferStop::Skipped;
        return false;
    }
    // Refused before a single byte of it is read or stored.
    if (hop.body_length && *hop.body_length > hop.max_body_bytes) {
        hop.stop = TransferStop::TooLarge;
        return false;
    }
    // libcurl ignores the length, so on a connection that stays open it would go on waiting for a
    // body that never comes. An unknown length does not compare equal to 0.
    if (hop.body_length == 0) {
        hop.stop = TransferStop::Complete;
        return false;
    }
    return true;
}

// libcurl calls this once per header line; returning anything but the full length aborts the
// transfer. Header bytes count as progress for the stall watch.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const size_t length = size * count;
    hop.stall_watch->count(length);
    std::string_view line(data, length);
    try {
        if (hop.head_delivered) return length;  // trailers after a chunked body
        // Each status line starts a new head: an interim answer's or a
        // redirect's is followed by the next one's.
        if (line.starts_with("HTTP/")) hop.head_text.clear();
        // A head without a status line has no status.
        if (hop.head_text.empty() && !line.starts_with("HTTP/")) hop.head_text = "\n";
        hop.head_text.append(line);
        // The blank line closes the head. One that cannot be parsed is treated as an empty
        // ResponseHead, not as an exception.
        if (shell::trim(line).empty()) {
            hop.head = parse_response_head(hop.head_text).value_or(ResponseHead{});
            hop.head_text.clear();
            if (!finish_head(hop)) return 0;
        }
    } catch (...) {
        // Exceptions must not pass through libcurl's C frames, so this one is stored and the
        // transfer stopped.
        hop.failure = std::current_exception();
        hop.stop = TransferStop::Failure;
        return 0;
    }
    return length;
}

bool cancel_requested(Hop& hop) {
    if (!*hop.cancelled || !(*hop.cancelled)()) return false;
    hop.stop = TransferStop::Cancelled;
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
    // Written as a subtraction so that the sum cannot overflow. With a limit of 100 and 90
    // received, a piece of 20 is refused whole and on_piece never sees part of it.
    if (kept > hop.max_body_bytes - hop.received) {
        hop.stop = TransferStop::TooLarge;
        return 0;
    }
    try {
        if (kept > 0)
            (*hop.on_piece)(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), kept));
    } catch (...) {
        hop.failure = std::current_exception();
        hop.stop = TransferStop::Failure;
        return 0;
    }
    hop.received += kept;
    // Returning 0 makes libcurl report a write error although the body is whole; the Complete set
    // here is what marks it as a success.
    if (hop.body_length && hop.received == *hop.body_length) {
        hop.stop = TransferStop::Complete;
        return 0;
    }
    return length;
}

// Called for each new socket before it connects. When several addresses are tried, the latest one
// replaces the others.
int note_socket(void* user, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Hop*>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// Where a connection that has not answered yet is stuck. libcurl records
// the connect time only once TLS is up too, so whether the TCP connection
// stands is asked of the socket itself.
std::string connection_stage(const Hop& hop) {
    // Stays zero until the connection, TLS included, is ready for the request to be sent.
    curl_off_t sent = 0;
    curl_easy_getinfo(hop.handle, CURLINFO_PRETRANSFER_TIME_T, &sent);
    if (sent != 0) return "waiting for the answer";
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    // getpeername fails until the TCP connection stands. Behind a proxy, the peer is the proxy.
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
    // Set before the call, so a handler that throws is not called again. It is not reset between
    // resolver attempts, which limits the notice to one per hop.
    hop.told_long_wait = true;
    try {
        settings.on_wait(
            TransportWait{TransportWait::Kind::StillWaiting, hop.host, {}, connection_stage(hop)});
    } catch (...) {
        // Telling about the wait must not end the transfer.
    }
}

// One hop: sets the request up on the handle, runs it through the
// resolvers and says how it ended.
std::expected<TransferEnd, HttpError> run_hop(CURL* handle, const HttpSettings& settings, char* error_buffer,
                                              SharedDnsCache& dns_cache, Hop& hop, const curl_slist* headers,
                                              const std::string& scheme) {
    const TransferLimits& limits = settings.limits;
    // Chosen anew for each hop, because a redirect may change the scheme and with it the proxy.
    const ProxyChoice proxy = choose_proxy(scheme, settings.proxy);
    StallWatch stall_watch(limits.stall_window, limits.stall_minimum_bytes, StallWatch::Clock::now());
    hop.stall_watch = &stall_watch;
    hop.cancelled = &settings.cancelled;
    hop.handle = handle;
    hop.settings = &settings;
    hop.host = url_host(hop.url).value_or(hop.url);
    // Cleared so that the message read after this transfer cannot be left over from an earlier
    // hop.
    error_buffer[0] = '\0';
    // libcurl keeps the header list and the callback data as bare pointers, so both must outlive
    // the transfer. All of these options are set again for every hop, as the handle still holds
    // the previous hop's values.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_URL, hop.url.c_str());
    // For libcurl an empty string means no proxy at all, not even one named in the environment.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &note_socket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &hop);

    const ResolvedTransfer transfer = perform_through_resolvers(
        handle, TransferRoute{hop.url, proxy.proxy, proxy.no_proxy}, settings, process_resolver_memory(),
        dns_cache, [&] {
            // Restarts both clocks, so that time spent earlier counts neither as a stall nor as a
            // long wait. Assigning to the same object keeps hop.stall_watch valid.
            hop.started = StallWatch::Clock::now();
            stall_watch = StallWatch(limits.stall_window, limits.stall_minimum_bytes, hop.started);
        });
    hop.stall_watch = nullptr;
    if (transfer.cancelled) return std::unexpected(HttpError{HttpErrorKind::Cancelled, hop.url, "cancelled"});
    if (transfer.no_resolver)
        return std::unexpected(HttpError{HttpErrorKind::Request, hop.url, *transfer.no_resolver});
    // This is how an exception from on_head or on_piece reaches the caller of get_streaming.
    if (hop.failure) std::rethrow_exception(hop.failure);
    return TransferEnd{hop.stop,
                       transfer.result == CURLE_OK,
                       error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(transfer.result),
                       hop.head_delivered,
                       hop.body_length,
                       hop.received};
}

}  // namespace

// libcurl also calls this about once a second while nothing arrives, so a silent connection can
// still be cancelled or found stalled. A non-zero result aborts. Cancelling is looked at first, so
// it wins over a stall noticed in the same call.
int on_transfer_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& hop = *static_cast<Hop*>(user);
    if (cancel_requested(hop)) return 1;
    tell_long_wait(hop, StallWatch::Clock::now());
    if (!hop.stall_watch->stalled(StallWatch::Clock::now())) return 0;
    hop.stop = TransferStop::Stalled;
    return 1;
}

std::string user_agent() { return std::string("quorvane-updater/") + QUORVANE_VERSION; }

// A header already present wins, whatever its case: with "accept" in the list, a default "Accept"
// is not added.
Headers with_default_header(Headers headers, std::string_view name, std::string_view value) {
    bool present = std::any_of(headers.begin(), headers.end(),
                               [&](const auto& header) { return equals_ignoring_case(header.first, name); });
    if (!present) headers.emplace_back(std::string(name), std::string(value));
    return headers;
}

// Lives on the heap so that moving a Client leaves the addresses libcurl was given, such as the
// error buffer's, unchanged.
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
// Defaulted here and not in the class, because unique_ptr needs the complete State to delete it.
Client::~Client() = default;

std::expected<Client, HttpError> Client::create(const HttpSettings& settings) {
    initialise_curl_once();
    auto state = std::make_unique<State>();
    state->settings = settings;
    state->handle.reset(curl_easy_init());
    CURL* handle = state->handle.get();
    if (handle == nullptr)
        return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt, "curl_easy_init failed"});

    // A local is enough, since libcurl copies the strings it is given.
    const std::string agent = user_agent();
    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        // After the first refused option the others are skipped, and one check at the end covers
        // them all.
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
    // Clearing the directory as well keeps libcurl's built-in one from being consulted beside the
    // given file.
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

// Each turn of the loop is one request: check the target, build its headers, run the hop, then
// return the head or go on to the redirect's target. The size limit applies to the final body, as
// bodies of redirects are not read.
std::expected<ResponseHead, HttpError> Client::get_streaming(
    const std::string& url, const Headers& headers, std::uint64_t max_body_bytes,
    const std::function<BodyDecision(const ResponseHead&)>& on_head,
    const std::function<void(std::span<const std::byte>)>& on_piece) {
    Headers hop_headers = headers;
    std::string current = url;
    bool on_https = false;
    for (int redirects = 0;; ++redirects) {
        // Works on the previous hop's list, so a header left out at one hop stays out for all
        // later ones, even if a redirect leads back to the first host.
        if (redirects > 0) hop_headers = headers_for_hop(hop_headers, url, current);
        // Comes before anything is sent. on_https still describes the previous hop here and is
        // updated only afterwards.
        if (auto allowed = check_hop_target(current, redirects == 0, on_https,
                                            state_->settings.allow_insecure_transport);
            !allowed)
            return std::unexpected(allowed.error());
        const std::string scheme = url_scheme(current).value_or("");
        on_https = scheme == "https";

        const HeaderList header_list = build_header_list(hop_headers);
        if (!hop_headers.empty() && !header_list)
            return std::unexpected(HttpError{HttpErrorKind::Builder, current, "out of memory"});

        // A fresh Hop each time, so no byte count, stop reason or head carries over from the
        // redirect before.
        Hop hop;
        hop.url = current;
        hop.on_head = &on_head;
        hop.on_piece = &on_piece;
        hop.max_body_bytes = max_body_bytes;
        const auto end = run_hop(state_->handle.get(), state_->settings, state_->error_buffer,
                                 state_->dns_cache, hop, header_list.get(), scheme);
        if (!end) return std::unexpected(end.error());
        if (auto error = transfer_error(*end, current, max_body_bytes, state_->settings.limits))
            return std::unexpected(*error);
        if (end->stop != TransferStop::Redirect) return hop.head;
        // Counts redirects already followed: if max_redirects were 2, three hops could run, and a
        // redirect from the third would be the error.
        if (redirects == max_redirects)
            return std::unexpected(
                HttpError{HttpErrorKind::Redirect, *hop.redirect_to, "too many redirects"});
        current = *hop.redirect_to;
    }
}

std::expected<Response, HttpError> Client::get(const std::string& url, const Headers& headers,
                                               std::uint64_t max_body_bytes,
                                               const std::function<bool(const ResponseHead&)>& skip_body) {
    // Filled piece by piece during the transfer. If that fails midway, the part collected so far
    // is dropped and only the error is returned.
    std::string body;
    auto head = get_streaming(
        url, headers, max_body_bytes,
        [&](const ResponseHead& response) {
            // Without a skip_body function every body is read; a skipped one leaves body empty.
            return skip_body && skip_body(response) ? BodyDecision::Skip : BodyDecision::Read;
        },
        [&](std::span<const std::byte> piece) {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        });
    if (!head) return std::unexpected(head.error());
    return Response{std::move(*head), std::move(body)};
}

}  // namespace quorvane::updates::http
