// download_package_to_file against every kind of answer a server gives a
// first request: bodies framed every way, statuses, redirects, transport
// failures, hostile servers and the package ceiling, on real loopback
// servers. Resuming and retrying have tests of their own.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <numeric>
#include <quorvane/testing/files.hpp>
#include <quorvane/testing/hostile_servers.hpp>
#include <quorvane/testing/local_server.hpp>
#include <quorvane/testing/package_server.hpp>
#include <quorvane/testing/raw_tcp_responder.hpp>
#include <quorvane/testing/redirect_cases.hpp>
#include <quorvane/testing/request_header_cases.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <string>
#include <variant>
#include <vector>

#include "download_test_update.hpp"
#include "updates/download/download_record.hpp"
#include "updates/download/download_to_file.hpp"
#include "updates/http/content_length.hpp"

namespace quorvane::updates {
namespace {

using namespace std::chrono_literals;
using download_testing::hash_of;
using download_testing::update_for;
using testing::LocalServer;
using testing::RawStep;
using testing::RawTcpResponder;
using testing::Transport;

struct Progress {
    std::uint64_t length;
    std::optional<std::uint64_t> total;
};
struct Finished {};
struct Position {};
using Event = std::variant<Progress, Finished, Position>;

// Every event of one download, in the order it arrived.
struct Recorder {
    std::vector<Event> events;

    DownloadEvents callbacks() {
        DownloadEvents callbacks;
        callbacks.on_progress = [this](std::uint64_t length, std::optional<std::uint64_t> total) {
            events.emplace_back(Progress{length, total});
        };
        callbacks.on_finished = [this] { events.emplace_back(Finished{}); };
        callbacks.on_position = [this](std::uint64_t, std::optional<std::uint64_t>) {
            events.emplace_back(Position{});
        };
        return callbacks;
    }
    std::vector<Progress> progress_calls() const {
        std::vector<Progress> calls;
        for (const Event& event : events) {
            if (const auto* progress = std::get_if<Progress>(&event)) calls.push_back(*progress);
        }
        return calls;
    }
    std::size_t count_of_finished() const {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [](const Event& event) {
            return std::holds_alternative<Finished>(event);
        }));
    }
};

// What the gzip command makes of `count` zero bytes: about a thousandth
// of their size.
std::string gzip_of_zeros(std::uint64_t count) {
    const std::string command = "head -c " + std::to_string(count) + " /dev/zero | gzip -c -9";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    std::array<char, 65536> buffer{};
    for (std::size_t read; (read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), read);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    EXPECT_GT(output.size(), 1000u);
    return output;
}

class DownloadAnswers : public ::testing::Test {
protected:
    // Each download in a folder of its own, so none resumes another's bytes.
    std::expected<DownloadedPackage, UpdateError> download(const AvailableUpdate& update,
                                                           Recorder& recorder) {
        folders_.push_back(std::make_unique<TempFolder>());
        return download_package_to_file(update, folders_.back()->path(), recorder.callbacks(), {});
    }
    std::expected<DownloadedPackage, UpdateError> download(const std::string& url, Recorder& recorder) {
        return download(update_for(url), recorder);
    }

    static void expect_package(const std::expected<DownloadedPackage, UpdateError>& result,
                               std::string_view body) {
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(result->size, body.size());
        EXPECT_TRUE(testing::read_file(result->file) == body);
        EXPECT_EQ(result->hash, hash_of(body));
    }

    testing::ScopedEnvironment environment_ = testing::ScopedEnvironment::without_proxy_variables();
    std::vector<std::unique_ptr<TempFolder>> folders_;
    LocalServer server_;
};

// What is kept, what is reported and when, for bodies framed every way a
// server frames them.
TEST_F(DownloadAnswers, KeepsTheBodyAndReportsEachPieceWithTheAnnouncedLength) {
    const std::string large(200'000, 'x');
    server_.serve_chunks("/chunks", {"MZ-first", "second-piece", "3"});
    server_.serve_bytes("/announced", large);
    server_.serve_bytes("/empty", "");
    RawTcpResponder negative(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\nConnection: close\r\n\r\nMZabc"),
         RawStep::send_after(50ms, "defg")});
    // Bytes past the announced length belong to no response.
    RawTcpResponder longer(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: +4\r\n\r\nMZab-trailing-garbage")});
    // Compression is never offered, so a compressed body is the package's
    // own bytes: kept as sent, never inflated to the 256 MiB it holds.
    const std::string bomb = gzip_of_zeros(256ull << 20);
    RawTcpResponder compressed(
        {RawStep::send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                       std::to_string(bomb.size()) + "\r\n\r\n" + bomb)});

    struct Case {
        std::string name;
        std::string url;
        std::string body;
        std::optional<std::uint64_t> total;                // in every progress call
        std::optional<std::vector<std::uint64_t>> pieces;  // when the framing fixes them
    };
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
        {"a gzip bomb it did not ask for", compressed.url("/package"), bomb, bomb.size(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const auto result = download(c.url, recorder);
        // The file, its length and its digest hold the body and nothing past it.
        expect_package(result, c.body);
        std::vector<std::uint64_t> lengths;
        for (const Progress& call : recorder.progress_calls()) {
            EXPECT_EQ(call.total, c.total);
            lengths.push_back(call.length);
        }
        if (c.pieces) {
            EXPECT_EQ(lengths, *c.pieces);
        }
        EXPECT_EQ(std::accumulate(lengths.begin(), lengths.end(), std::uint64_t{0}), c.body.size());
        // The end is reported once, after the last piece; a first download
        // has no position to report.
        ASSERT_EQ(recorder.count_of_finished(), 1u);
        EXPECT_TRUE(std::holds_alternative<Finished>(recorder.events.back()));
        EXPECT_EQ(recorder.progress_calls().size() + 1, recorder.events.size());
    }
}

// A first request that fails: a status outside 200 to 299 with its standard
// reason, never the server's, and not a single event; a transport failure
// with the client's text, the pieces before it reported and the end never.
TEST_F(DownloadAnswers, FailsWithTheStatusOrTheClientsText) {
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/package";
    RawTcpResponder own_reason({RawStep::send("HTTP/1.1 404 Nothing To See\r\nContent-Length: 0\r\n\r\n")});
    RawTcpResponder cut({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nMZab")});
    struct Case {
        std::string name;
        std::string url;
        UpdateErrorKind kind;
        std::string text;
        std::size_t progress_calls = 0;
    };
    std::vector<Case> cases;
    for (const auto& [status, text] : std::vector<std::pair<int, std::string>>{
             {404, "`Download request failed with status: 404 Not Found`"},
             {500, "`Download request failed with status: 500 Internal Server Error`"},
             {403, "`Download request failed with status: 403 Forbidden`"},
             {304, "`Download request failed with status: 304 Not Modified`"},
             {599, "`Download request failed with status: 599 <unknown status code>`"},
         }) {
        const std::string path = "/status-" + std::to_string(status);
        server_.serve_status(path, status, "server text");
        cases.push_back({std::to_string(status), server_.url(path), UpdateErrorKind::DownloadStatus, text});
    }
    cases.push_back({"the server's own reason", own_reason.url("/package"), UpdateErrorKind::DownloadStatus,
                     "`Download request failed with status: 404 Not Found`"});
    cases.push_back(
        {"no server", refused, UpdateErrorKind::Http, "error sending request for url (" + refused + ")"});
    cases.push_back({"the body ends short", cut.url("/package"), UpdateErrorKind::Http,
                     "request or response body error for url (" + cut.url("/package") + ")", 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const auto result = download(c.url, recorder);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().display_text(), c.text);
        EXPECT_EQ(recorder.progress_calls().size(), c.progress_calls);
        EXPECT_EQ(recorder.events.size(), c.progress_calls);
    }
}

// The redirects every update request meets (see redirect_cases.hpp); a
// redirect that ends the request ends the download before a byte is kept.
TEST_F(DownloadAnswers, FollowsRedirectsAsTheTableSays) {
    testing::RedirectServers servers("/package.exe");
    servers.plain().serve_bytes("/package.exe", "MZ-plain");
    servers.secure().serve_bytes("/package.exe", "MZ-secure");
    for (const testing::RedirectCase& c : servers.cases()) {
        SCOPED_TRACE(c.name);
        const std::size_t arrived_before = servers.arrivals(c);
        AvailableUpdate update = update_for(c.url);
        update.http.allow_insecure_transport = c.allow_insecure_transport;
        Recorder recorder;
        const auto result = download(update, recorder);
        if (!c.error) {
            expect_package(result, c.lands_on == testing::Landing::Secure ? "MZ-secure" : "MZ-plain");
            EXPECT_EQ(servers.arrivals(c), arrived_before + 1);
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
        EXPECT_EQ(result.error().display_text(), *c.error);
        EXPECT_EQ(servers.arrivals(c), arrived_before);
        EXPECT_TRUE(recorder.events.empty());
    }
}

TEST_F(DownloadAnswers, SendsTheRequestHeadersOfEveryUpdateRequest) {
    testing::expect_request_heads(
        [this](const std::string& url, const testing::HeaderList& extra) {
            AvailableUpdate update = update_for(url);
            update.http.extra_headers = extra;
            Recorder recorder;
            const auto result = download(update, recorder);
            EXPECT_TRUE(result.has_value()) << result.error().text;
        },
        "application/octet-stream");
}

TEST_F(DownloadAnswers, RequestsTheEscapedPathAsWritten) {
    RawTcpResponder raw({RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nMZ")});
    Recorder recorder;
    expect_package(download(raw.url("/dl/my%20%D0%BF.zip"), recorder), "MZ");
    ASSERT_EQ(raw.request_heads().size(), 1u);
    EXPECT_EQ(raw.request_heads()[0].rfind("GET /dl/my%20%D0%BF.zip HTTP/1.1\r\n", 0), 0u)
        << raw.request_heads()[0];
}

// Each hostile server ends the download with a clear error well inside the
// test's time, with no more than the ceiling kept; a hang fails the test.
TEST_F(DownloadAnswers, HostileServersEndWithAnError) {
    testing::HostileServers servers;
    const std::uint64_t ceiling = testing::HostileServers::ceiling;
    for (const testing::HostileCase& c : servers.cases()) {
        SCOPED_TRACE(c.name);
        AvailableUpdate update = update_for(c.url);
        update.http.limits.connect_timeout = testing::HostileServers::connect_timeout;
        update.http.limits.stall_window = testing::HostileServers::stall_window;
        update.http.limits.stall_minimum_bytes = testing::HostileServers::stall_minimum_bytes;
        update.http.limits.package_bytes = ceiling;
        std::uint64_t delivered = 0;
        Recorder recorder;
        DownloadEvents events = recorder.callbacks();
        events.on_progress = [&](std::uint64_t length, std::optional<std::uint64_t>) { delivered += length; };
        folders_.push_back(std::make_unique<TempFolder>());
        const auto started = std::chrono::steady_clock::now();
        const auto result = download_package_to_file(update, folders_.back()->path(), events, {});
        ASSERT_FALSE(result.has_value());
        switch (c.end) {
            case testing::HostileEnd::PastTheCeiling:
                EXPECT_EQ(result.error().kind, UpdateErrorKind::PackageTooLarge);
                EXPECT_EQ(result.error().display_text(),
                          "Update package exceeds the size limit of 1048576 bytes");
                break;
            case testing::HostileEnd::NoAnswer:
                EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
                EXPECT_EQ(result.error().display_text(), "error sending request for url (" + c.url + ")");
                break;
            case testing::HostileEnd::BodyBroken:
                EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
                EXPECT_EQ(result.error().display_text(),
                          "request or response body error for url (" + c.url + ")");
                break;
        }
        EXPECT_LE(delivered, ceiling);
        EXPECT_LE(std::filesystem::file_size(folders_.back()->path() / partial_file_name), ceiling);
        EXPECT_EQ(recorder.count_of_finished(), 0u);
        // Not a speed check: without the limits these servers hold on for
        // minutes or forever.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
}

TEST_F(DownloadAnswers, ASlowButSteadyServerIsNotAStall) {
    std::vector<RawStep> steady{RawStep::send("HTTP/1.1 200 OK\r\nContent-Length: 2002\r\n\r\nMZ")};
    for (int i = 0; i < 20; ++i) steady.push_back(RawStep::send_after(50ms, std::string(100, 'x')));
    RawTcpResponder raw(steady);
    AvailableUpdate update = update_for(raw.url("/p"));
    update.http.limits.stall_window = 400ms;
    update.http.limits.stall_minimum_bytes = 64;
    Recorder recorder;
    expect_package(download(update, recorder), "MZ" + std::string(2000, 'x'));
}

TEST_F(DownloadAnswers, APackageAtTheCeilingIsAcceptedAndOneByteMoreIsNot) {
    server_.serve_bytes("/exact", std::string(1000, 'x'));
    server_.serve_bytes("/announced-over", std::string(1001, 'x'));
    server_.serve_chunks("/chunked-exact", {std::string(600, 'x'), std::string(400, 'x')});
    server_.serve_chunks("/chunked-over", {std::string(600, 'x'), std::string(401, 'x')});
    struct Case {
        std::string path;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"/exact", true}, {"/chunked-exact", true}, {"/announced-over", false}, {"/chunked-over", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        AvailableUpdate update = update_for(server_.url(c.path));
        update.http.limits.package_bytes = 1000;
        Recorder recorder;
        const auto result = download(update, recorder);
        if (c.accepted) {
            expect_package(result, std::string(1000, 'x'));
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, UpdateErrorKind::PackageTooLarge);
        EXPECT_EQ(result.error().text, "Update package exceeds the size limit of 1000 bytes");
        EXPECT_LE(std::filesystem::file_size(folders_.back()->path() / partial_file_name), 1000u);
    }
}

// The digest is taken piece by piece as the bytes arrive, not over the file
// at the end: the record that follows the bytes held carries it, and at
// every progress call (made before its piece is kept) the record's hash
// must be that of exactly the bytes it counts.
TEST_F(DownloadAnswers, TheDigestFollowsEachPieceAsItArrives) {
    std::string package(9 << 20, '\0');
    for (std::size_t i = 0; i < package.size(); ++i)
        package[i] = static_cast<char>((i * 17 + i / 4099) & 0xff);
    testing::PackageServer server(package);
    TempFolder folder;
    std::uint64_t kept = 0;
    std::vector<std::uint64_t> seen_held;
    DownloadEvents events;
    events.on_progress = [&](std::uint64_t length, std::optional<std::uint64_t>) {
        if (const auto record = read_download_record(folder / record_file_name); record && record->held > 0) {
            EXPECT_LE(record->held, kept);
            EXPECT_EQ(record->held_hash, hash_of(std::string_view(package).substr(0, record->held)))
                << "the record at byte " << record->held;
            if (seen_held.empty() || seen_held.back() != record->held) seen_held.push_back(record->held);
        }
        kept += length;
    };
    const auto result = download_package_to_file(update_for(server.url()), folder.path(), events, {});
    expect_package(result, package);
    // The record moved on at least twice while the pieces arrived.
    EXPECT_GE(seen_held.size(), 2u);
}

TEST(PackageHash, IsBlake2b512) {
    // RFC 7693, appendix A: BLAKE2b-512 of "abc".
    const PackageHash hash = hash_of("abc");
    EXPECT_EQ(hash[0], 0xBA);
    EXPECT_EQ(hash[1], 0x80);
    EXPECT_EQ(hash[2], 0xA5);
    EXPECT_EQ(hash[62], 0x99);
    EXPECT_EQ(hash[63], 0x23);
}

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
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(http::parse_content_length(value), expected) << value;
}

}  // namespace
}  // namespace quorvane::updates
