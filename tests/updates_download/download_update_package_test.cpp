// download_update_package against real loopback servers.

#include "updates/download/download_update_package.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <numeric>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <variant>
#include <vector>

namespace quorvane::updates {
namespace {

using testing::LocalServer;
using testing::RawStep;
using testing::RawTcpResponder;
using testing::ScopedEnvironment;
using testing::Transport;

// One progress call. `total` is empty when the answer announced no usable length, which is
// different from an announced length of zero.
struct Progress {
    std::uint64_t length;
    std::optional<std::uint64_t> total;
};
// Carries no data; its place among the Progress entries is what shows when the end was reported.
struct Finished {};
using Event = std::variant<Progress, Finished>;

// Records the callbacks in the order they arrive.
struct Recorder {
    std::vector<Event> events;
    // The callback captures `this`, so the Recorder must outlive the download and must not be
    // moved while it runs.
    ProgressCallback progress() {
        return [this](std::uint64_t length, std::optional<std::uint64_t> total) {
            events.emplace_back(Progress{length, total});
        };
    }
    DownloadFinishedCallback finished() {
        return [this] { events.emplace_back(Finished{}); };
    }
    // Keeps the order of arrival and leaves out the end marker, so the lengths can be compared
    // with the pieces a server sent.
    std::vector<Progress> progress_calls() const {
        std::vector<Progress> calls;
        for (const Event& event : events) {
            if (auto* progress = std::get_if<Progress>(&event)) calls.push_back(*progress);
        }
        return calls;
    }
    std::size_t finished_calls() const {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const Event& e) {
            return std::holds_alternative<Finished>(e);
        }));
    }
};

// Converting a char to an unsigned byte keeps its bit pattern, and the length comes from the
// string, so zero bytes are kept too.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The server and the recorder live as long as one test. Downloads made through download() all add
// to the same recorder_, so a test that checks single cases uses a Recorder of its own.
class DownloadUpdatePackage : public ::testing::Test {
protected:
    // Trusts the test CA, so the HTTPS test servers pass certificate checks. Limits stay at their
    // defaults unless a test changes them.
    AvailableUpdate update_for(const std::string& url) const {
        AvailableUpdate update;
        update.version = "0.2.0";
        update.download_url = url;
        update.http.ca_bundle_for_tests = testing::test_ca_path();
        return update;
    }

    std::expected<PackageBuffer, UpdateError> download(const std::string& url) {
        return download_update_package(update_for(url), recorder_.progress(), recorder_.finished());
    }

    // Declared first, so it is in place before the server starts and is undone after the server
    // has gone.
    ScopedEnvironment environment_ = ScopedEnvironment::without_proxy_variables();
    LocalServer server_;
    Recorder recorder_;
};

// What arrives, what is reported and when, for bodies framed every way a
// server frames them.
TEST_F(DownloadUpdatePackage, KeepsTheBodyAndReportsEachPieceWithTheAnnouncedLength) {
    const std::string large(200'000, 'x');
    server_.serve_chunks("/chunks", {"MZ-first", "second-piece", "3"});
    server_.serve_bytes("/announced", large);
    server_.serve_bytes("/empty", "");
    // "-5" is no length, so the body runs until the connection closes. The second part comes 50 ms
    // later and shows that reading does not stop after the first piece: 5 and 4 bytes make 9.
    RawTcpResponder negative(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\nConnection: close\r\n\r\nMZabc"),
         RawStep::send_after(std::chrono::milliseconds(50), "defg")});
    // Bytes past the announced length belong to no response.
    RawTcpResponder longer(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: +4\r\n\r\nMZab-trailing-garbage")});

    struct Case {
        std::string name;
        std::string url;
        std::string body;
        std::optional<std::uint64_t> total;                // in every progress call
        // Empty means that the split into pieces depends on how the network delivers them and is
        // not checked. An empty list is a real expectation: no progress call at all.
        std::optional<std::vector<std::uint64_t>> pieces;  // when the framing fixes them
    };
    // The pieces of "/chunks" are 8, 12 and 1 bytes long. "+4" is read as 4, so that body ends
    // after "MZab" and the rest of what was sent is dropped.
    const std::vector<Case> cases{
        // Separate chunks with a pause between them reach the client as
        // separate pieces; chunked announces no length.
        {"chunked", server_.url("/chunks"), "MZ-firstsecond-piece3", std::nullopt,
         std::vector<std::uint64_t>{8, 12, 1}},
        {"announced", server_.url("/announced"), large, large.size(), std::nullopt},
        {"a negative length announces nothing", negative.url("/package"), "MZabcdefg", std::nullopt,
         std::nullopt},
        {"stops at the announced length", longer.url("/package"), "MZab", 4, std::vector<std::uint64_t>{4}},
        {"an empty body still finishes", server_.url("/empty"), "", std::nullopt,
         std::vector<std::uint64_t>{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        auto package = download_update_package(update_for(c.url), recorder.progress(), recorder.finished());
        ASSERT_TRUE(package.has_value()) << package.error().text;
        EXPECT_EQ(*package, bytes_of(c.body));
        const auto calls = recorder.progress_calls();
        std::vector<std::uint64_t> lengths;
        for (const Progress& call : calls) {
            EXPECT_EQ(call.total, c.total);
            lengths.push_back(call.length);
        }
        if (c.pieces) {
            EXPECT_EQ(lengths, *c.pieces);
        }
        // The start value is a 64-bit zero because accumulate adds in the type of its start value;
        // a plain 0 would add in int.
        EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0}), c.body.size());
        // The end is reported once, after the last piece.
        ASSERT_EQ(recorder.finished_calls(), 1u);
        // back() needs at least one event, which the check above it has ensured.
        EXPECT_TRUE(std::holds_alternative<Finished>(recorder.events.back()));
    }
}

TEST_F(DownloadUpdatePackage, FailsOnAStatusOutsideTwoHundreds) {
    // 304 lies in the 3xx range but is treated as a failure, not as a redirect to follow. 599 has
    // no standard reason, so the text shows a placeholder for it.
    const std::vector<std::pair<int, std::string>> cases{
        {404, "`Download request failed with status: 404 Not Found`"},
        {500, "`Download request failed with status: 500 Internal Server Error`"},
        {403, "`Download request failed with status: 403 Forbidden`"},
        {304, "`Download request failed with status: 304 Not Modified`"},
        {599, "`Download request failed with status: 599 <unknown status code>`"},
    };
    for (const auto& [status, message] : cases) {
        const std::string path = "/status-" + std::to_string(status);
        server_.serve_status(path, status, "server text");
        auto package = download(server_.url(path));
        ASSERT_FALSE(package.has_value()) << status;
        EXPECT_EQ(package.error().kind, UpdateErrorKind::DownloadStatus);
        EXPECT_EQ(package.error().display_text(), message);
    }
    // recorder_ has collected from all five downloads, so this one check shows that none of them
    // reported the error body as progress or announced an end.
    EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(DownloadUpdatePackage, UsesTheStandardReasonNotTheServers) {
    // The status line carries a reason of the server's own, while the expected text takes the
    // standard one for 404. A server therefore cannot put its words into the message.
    RawTcpResponder raw({RawStep::send("HTTP/1.1 404 Nothing To See\r\nContent-Length: 0\r\n\r\n")});
    auto package = download(raw.url("/package"));
    ASSERT_FALSE(package.has_value());
    EXPECT_EQ(package.error().display_text(), "`Download request failed with status: 404 Not Found`");
}

TEST_F(DownloadUpdatePackage, FollowsRedirectsOverHttps) {
    LocalServer secure(Transport::Https);
    secure.serve_bytes("/files/package.exe", "MZ-secure");
    // The chain starts on the plain HTTP server and ends on the HTTPS one. Moving up to HTTPS
    // needs no special setting, unlike the opposite direction in the next test.
    const std::string first = server_.serve_redirect_chain("/get", 3, secure.url("/files/package.exe"));
    auto package = download(first);
    ASSERT_TRUE(package.has_value()) << package.error().text;
    EXPECT_EQ(*package, bytes_of("MZ-secure"));
}

TEST_F(DownloadUpdatePackage, ARedirectFromHttpsToHttpFailsUnlessInsecureTransportIsAllowed) {
    LocalServer secure(Transport::Https);
    server_.serve_bytes("/package.exe", "MZ-plain");
    secure.handle("/get", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server_.url("/package.exe"));
    });
    AvailableUpdate update = update_for(secure.url("/get"));
    // Both callbacks are left empty here, and the download has to work without them.
    auto refused = download_update_package(update, {}, {});
    ASSERT_FALSE(refused.has_value());
    // The text names the address the redirect pointed to, not the one that was requested.
    EXPECT_EQ(refused.error().display_text(),
              "error following redirect for url (" + server_.url("/package.exe") + ")");
    // The refusal comes before the plain HTTP server is contacted.
    EXPECT_EQ(server_.count_requests("/package.exe"), 0u);

    // Nothing else in the update changes, so this setting alone decides whether the redirect is
    // followed.
    update.http.allow_insecure_transport = true;
    auto allowed = download_update_package(update, {}, {});
    ASSERT_TRUE(allowed.has_value()) << allowed.error().text;
    EXPECT_EQ(*allowed, bytes_of("MZ-plain"));
}

TEST_F(DownloadUpdatePackage, RequestsTheEscapedPathAsWritten) {
    RawTcpResponder raw({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nMZ")});
    // Decoding the path and encoding it again could change the escapes, and a server may treat the
    // result as another file.
    ASSERT_TRUE(download(raw.url("/dl/my%20%D0%BF.zip")).has_value());
    ASSERT_EQ(raw.request_heads().size(), 1u);
    // rfind with position 0 tries just the start of the text, so a result of 0 means that the head
    // begins with this request line.
    EXPECT_EQ(raw.request_heads()[0].rfind("GET /dl/my%20%D0%BF.zip HTTP/1.1\r\n", 0), 0u)
        << raw.request_heads()[0];
}

TEST_F(DownloadUpdatePackage, SendsTheExpectedRequest) {
    server_.serve_bytes("/package", "MZ");
    ASSERT_TRUE(download(server_.url("/package")).has_value());
    auto request = server_.requests().at(0);
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.headers.count("Accept"), 1u);
    EXPECT_EQ(request.header("Accept"), "application/octet-stream");
    EXPECT_EQ(request.header("User-Agent"), "quorvane-updater/0.1.0");
    // Without this header the client does not ask for a compressed body, so the length and the
    // hash refer to the package itself.
    EXPECT_FALSE(request.has_header("Accept-Encoding"));

    AvailableUpdate update = update_for(server_.url("/package"));
    // "ACCEPT" must replace the default header although its case differs, since header names
    // ignore case. Sending both would leave the choice to the server.
    update.http.extra_headers = {{"ACCEPT", "*/*"}, {"Authorization", "Bearer t"}};
    ASSERT_TRUE(download_update_package(update, {}, {}).has_value());
    // The server keeps the requests of both downloads, so the second one is at index 1.
    auto second = server_.requests().at(1);
    EXPECT_EQ(second.headers.count("Accept"), 1u);
    EXPECT_EQ(second.header("Accept"), "*/*");
    EXPECT_EQ(second.header("Authorization"), "Bearer t");
}

TEST_F(DownloadUpdatePackage, CredentialsStayWithTheFirstServer) {
    LocalServer other;
    other.serve_bytes("/package", "MZ");
    server_.handle("/moved", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(other.url("/package"));
    });
    AvailableUpdate update = update_for(server_.url("/moved"));
    // Two extra headers go along to show the difference: the credentials are dropped when the
    // redirect leads to another server, while an ordinary header is kept.
    update.http.extra_headers = {{"Authorization", "Bearer t"}, {"X-Channel", "beta"}};
    ASSERT_TRUE(download_update_package(update, {}, {}).has_value());
    EXPECT_EQ(server_.requests().at(0).header("Authorization"), "Bearer t");
    auto moved = other.requests().at(0);
    EXPECT_FALSE(moved.has_header("Authorization"));
    EXPECT_EQ(moved.header("X-Channel"), "beta");
}

TEST_F(DownloadUpdatePackage, ReportsTransportFailuresWithTheClientsText) {
    // Nothing listens on this port, so the failure happens while connecting and counts as an error
    // in sending the request.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/package";
    auto no_server = download(refused);
    ASSERT_FALSE(no_server.has_value());
    EXPECT_EQ(no_server.error().kind, UpdateErrorKind::Http);
    EXPECT_EQ(no_server.error().display_text(), "error sending request for url (" + refused + ")");

    // Announces 10 bytes, sends 4 and closes. The headers were complete, so the error concerns the
    // body and not the request.
    RawTcpResponder cut({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nMZab")});
    auto short_body = download(cut.url("/package"));
    ASSERT_FALSE(short_body.has_value());
    EXPECT_EQ(short_body.error().display_text(),
              "request or response body error for url (" + cut.url("/package") + ")");

    // Eleven redirects are too many. The error names the final target, so the refusal comes at the
    // last redirect of the chain and not at an earlier one.
    const std::string eleven = server_.serve_redirect_chain("/loop", 11, server_.url("/package"));
    auto too_many = download(eleven);
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(too_many.error().display_text(),
              "error following redirect for url (" + server_.url("/package") + ")");

    // The pieces before the failure were reported; the end never was.
    EXPECT_EQ(recorder_.progress_calls().size(), 1u);
    // recorder_ covers all three downloads. The short body gave the single piece; the other two
    // failed before any body arrived.
    EXPECT_EQ(recorder_.finished_calls(), 0u);
}

// Servers that would hold a download forever or fill memory. Each case
// ends with a clear error well inside the test's time; a hang fails it.
TEST_F(DownloadUpdatePackage, HostileServersEndWithAnError) {
    using namespace std::chrono_literals;
    // 1073741824 is 1 << 30, the package_limit that a case has unless it sets its own.
    const std::string too_large = "Update package exceeds the size limit of 1073741824 bytes";
    LocalServer endless;
    endless.serve_endless("/endless");
    endless.serve_endless("/endless-announced-small", 4096);
    // Here the connection itself does not come about, so the connect timeout has to end the
    // attempt.
    testing::UnansweredListener unanswered;
    RawTcpResponder silent({RawStep::stay_silent()});
    RawTcpResponder status_line_only({RawStep::send("HTTP/1.1 200 OK\r\n"), RawStep::stay_silent()});
    RawTcpResponder body_stops(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nMZab"), RawStep::stay_silent()});
    // Sends one byte each 50 ms, about 8 in a window of 400 ms and far below the minimum of 64. A
    // timeout that starts again with each byte would not notice it: the 2000 steps last about 100
    // seconds.
    std::vector<RawStep> drip{RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nMZ")};
    for (int i = 0; i < 2000; ++i) drip.push_back(RawStep::send_after(50ms, "x"));
    RawTcpResponder dripping(drip);
    // Announces 10 GiB against a limit of 1 GiB and then goes silent. The expected size error
    // shows that the announced length is judged without waiting for the body; otherwise this would
    // end as a stall.
    RawTcpResponder announces_ten_gib(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\nMZ"), RawStep::stay_silent()});

    struct Case {
        std::string name;
        std::string url;
        UpdateErrorKind kind;
        std::string text;
        std::uint64_t package_limit = 1ull << 30;
    };
    // Where the server stops decides the text. Until the headers are complete it is an error in
    // sending the request, even after a status line; from then on it is a body error. The endless
    // body has a limit of 1 MiB, so it is reached quickly.
    const std::vector<Case> cases{
        {"announces 10 GiB", announces_ten_gib.url("/p"), UpdateErrorKind::PackageTooLarge, too_large},
        {"never ends", endless.url("/endless"), UpdateErrorKind::PackageTooLarge,
         "Update package exceeds the size limit of 1048576 bytes", 1u << 20},
        {"never connects", unanswered.url("/p"), UpdateErrorKind::Http,
         "error sending request for url (" + unanswered.url("/p") + ")"},
        {"accepts and never answers", silent.url("/p"), UpdateErrorKind::Http,
         "error sending request for url (" + silent.url("/p") + ")"},
        {"sends only a status line", status_line_only.url("/p"), UpdateErrorKind::Http,
         "error sending request for url (" + status_line_only.url("/p") + ")"},
        {"stops in the body", body_stops.url("/p"), UpdateErrorKind::Http,
         "request or response body error for url (" + body_stops.url("/p") + ")"},
        {"drips a byte at a time", dripping.url("/p"), UpdateErrorKind::Http,
         "request or response body error for url (" + dripping.url("/p") + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvailableUpdate update = update_for(c.url);
        update.http.limits.connect_timeout = 300ms;
        // This and the next line define a stall: fewer than 64 bytes within 400 ms. Both are kept
        // small so that the silent servers fail soon.
        update.http.limits.stall_window = 400ms;
        update.http.limits.stall_minimum_bytes = 64;
        update.http.limits.package_bytes = c.package_limit;
        Recorder recorder;
        std::uint64_t delivered = 0;
        const auto started = std::chrono::steady_clock::now();
        auto package = download_update_package(
            update, [&](std::uint64_t length, std::optional<std::uint64_t>) { delivered += length; },
            recorder.finished());
        ASSERT_FALSE(package.has_value());
        EXPECT_EQ(package.error().kind, c.kind);
        EXPECT_EQ(package.error().display_text(), c.text);
        // The piece that would cross the limit must not be reported, so the reported sum stays
        // within it even for an endless body.
        EXPECT_LE(delivered, c.package_limit);
        EXPECT_EQ(recorder.finished_calls(), 0u);
        // Not a speed check: without the limits these servers hold on for
        // minutes or forever.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
}

TEST_F(DownloadUpdatePackage, ASlowButSteadyServerIsNotAStall) {
    using namespace std::chrono_literals;
    // 2 bytes here and 20 times 100 below make the announced 2002.
    std::vector<RawStep> steady{RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 2002\r\n\r\nMZ")};
    // About 800 bytes fall into each 400 ms window, well above the minimum of 64. The whole
    // transfer lasts about a second, longer than two windows, so the limit applies to the pace and
    // not to the total time.
    for (int i = 0; i < 20; ++i) steady.push_back(RawStep::send_after(50ms, std::string(100, 'x')));
    RawTcpResponder raw(steady);
    AvailableUpdate update = update_for(raw.url("/p"));
    update.http.limits.stall_window = 400ms;
    update.http.limits.stall_minimum_bytes = 64;
    auto package = download_update_package(update, {}, {});
    ASSERT_TRUE(package.has_value()) << package.error().text;
    EXPECT_EQ(package->size(), 2002u);
}

TEST_F(DownloadUpdatePackage, APackageAtTheCeilingIsAccepted) {
    server_.serve_bytes("/exact", std::string(1000, 'x'));
    // 600 and 401 bytes make 1001, one above the limit. Chunked framing announces no length, so
    // the excess can be found only by counting what arrives.
    server_.serve_chunks("/chunked-over", {std::string(600, 'x'), std::string(401, 'x')});
    AvailableUpdate update = update_for(server_.url("/exact"));
    update.http.limits.package_bytes = 1000;
    auto exact = download_update_package(update, {}, {});
    ASSERT_TRUE(exact.has_value()) << exact.error().text;
    EXPECT_EQ(exact->size(), 1000u);

    // Reuses the update, so the limit of 1000 bytes still applies.
    update.download_url = server_.url("/chunked-over");
    auto over = download_update_package(update, {}, {});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().text, "Update package exceeds the size limit of 1000 bytes");
}

TEST_F(DownloadUpdatePackage, HashesEveryKeptPieceAsItArrives) {
    // Several MiB in uneven chunks: the package crosses the buffer's growth
    // steps and arrives in many pieces. Each progress call comes before its
    // piece is kept, so at that moment the digest must hold exactly the
    // pieces before it: a digest taken once at the end fails here.
    std::vector<std::string> chunks;
    // The chunks grow from 100000 to 408841 bytes, 10176820 in all, so their ends do not fall on
    // round sizes.
    for (std::size_t i = 0; i < 40; ++i) {
        std::string chunk(100000 + i * 7919, '\0');
        // The start value depends on the chunk number: chunk 0 begins with 0 and chunk 1 with 131.
        // Swapped or missing chunks therefore change the bytes.
        for (std::size_t j = 0; j < chunk.size(); ++j)
            chunk[j] = static_cast<char>((i * 131 + j * 17) & 0xff);
        chunks.push_back(std::move(chunk));
    }
    server_.serve_chunks("/chunked", chunks);
    std::string whole;
    for (const auto& chunk : chunks) whole += chunk;
    const std::vector<std::uint8_t> expected(whole.begin(), whole.end());

    PackageDigest digest;
    std::uint64_t kept = 0;
    std::size_t checked = 0;
    const ProgressCallback observe = [&](std::uint64_t length, std::optional<std::uint64_t>) {
        // peek() gives the hash of the bytes so far and lets the digest go on. At the first call
        // `kept` is 0, so the digest must equal the hash of no bytes.
        EXPECT_EQ(digest.peek(), package_hash(std::span(expected.data(), static_cast<std::size_t>(kept))))
            << "before the piece at " << kept;
        // Added after the comparison, because the piece being reported is not yet part of the
        // digest.
        kept += length;
        ++checked;
    };
    auto package = download_update_package(update_for(server_.url("/chunked")), observe, {}, &digest);
    ASSERT_TRUE(package.has_value()) << package.error().text;
    EXPECT_TRUE(*package == expected);
    // A large chunk may arrive in several pieces, so the number of chunks is a lower bound. It
    // also proves that the comparison in the callback really ran.
    EXPECT_GE(checked, chunks.size());
    EXPECT_EQ(digest.finish(), package_hash(expected));

    // Five bytes follow the announced four. They must stay out of the digest as well as out of the
    // package, or the hash would not match the bytes kept.
    RawTcpResponder longer({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nMZabEXTRA")});
    PackageDigest short_digest;
    auto cut = download_update_package(update_for(longer.url("/p")), {}, {}, &short_digest);
    ASSERT_TRUE(cut.has_value()) << cut.error().text;
    EXPECT_EQ(short_digest.finish(), package_hash(bytes_of("MZab")));
}

TEST(PackageHash, IsBlake2b512) {
    // RFC 7693, appendix A: BLAKE2b-512 of "abc".
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
    const PackageHash hash = package_hash(abc);
    EXPECT_EQ(hash[0], 0xBA);
    EXPECT_EQ(hash[1], 0x80);
    EXPECT_EQ(hash[2], 0xA5);
    // The last two of the 64 bytes are checked as well as the first three, so a shorter or cut
    // hash does not pass.
    EXPECT_EQ(hash[62], 0x99);
    EXPECT_EQ(hash[63], 0x23);
}

// The whole value has to be a number: one leading plus and leading zeros are accepted, but spaces,
// a second sign, a hex prefix or an exponent are not. 18446744073709551615 is the largest 64-bit
// value, and one more gives no result instead of wrapping to 0.
TEST(ParseContentLength, ReadsOnlyPlainUnsignedDecimals) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
        {"0", 0},
        {"1234", 1234},
        {"+5", 5},
        {"007", 7},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++5", std::nullopt},
        {"+-5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5\t", std::nullopt},
        {"1 000", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"5\xC3\xA9", std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(parse_content_length(value), expected) << value;
}

}  // namespace
}  // namespace quorvane::updates
