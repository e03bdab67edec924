// download_package_to_file against a real HTTPS server on 127.0.0.1 that
// drops, fails, ignores ranges and changes its validator.

#include "updates/download/download_to_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <quorvane/testing/files.hpp>
#include <quorvane/testing/package_server.hpp>
#include <quorvane/testing/scoped_environment.hpp>
#include <quorvane/testing/temp_folder.hpp>
#include <quorvane/testing/test_tls.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "download_test_update.hpp"
#include "updates/download/download_record.hpp"
#include "updates/download/range_answer.hpp"
#include "updates/download/retry_pause.hpp"

namespace quorvane::updates {
namespace {

using namespace std::chrono_literals;
using download_testing::hash_of;
using download_testing::update_for;
using testing::PackageServer;

// The same size and seed give the same bytes, and with one seed a shorter package is the beginning
// of a longer one. The tests can therefore work out the expected content and hash for themselves.
std::string make_package(std::size_t size, unsigned seed = 7) {
    std::string package(size, '\0');
    std::uint32_t state = seed;
    for (char& c : package) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return package;
}

// What the download told its caller, in order.
struct Observed {
    // The notes are kept as whole lines; noted() looks for a part of one, so the tests do not
    // depend on the full wording.
    std::vector<std::string> notes;
    std::vector<RetryNotice> waits;
    std::vector<std::uint64_t> positions;
    std::uint64_t reported = 0;  // as the progress window counts: pieces since the last position
    int finished = 0;

    // The callbacks hold a pointer to this object, so it must outlive the download and stay where
    // it is while they are in use.
    DownloadEvents events() {
        DownloadEvents events;
        events.on_progress = [this](std::uint64_t length, std::optional<std::uint64_t>) {
            reported += length;
        };
        events.on_finished = [this] { ++finished; };
        // A position replaces the sum instead of adding to it. A call that resumes at 1048576 of
        // 2097152 bytes counts from there and still ends at the full size, and one that starts
        // again does not count the discarded bytes twice.
        events.on_position = [this](std::uint64_t held, std::optional<std::uint64_t>) {
            positions.push_back(held);
            reported = held;
        };
        events.on_retry_wait = [this](const RetryNotice& notice) { waits.push_back(notice); };
        events.on_note = [this](const std::string& line) { notes.push_back(line); };
        return events;
    }
    bool noted(std::string_view part) const {
        for (const auto& note : notes) {
            if (note.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

class DownloadToFile : public ::testing::Test {
protected:
    // The last argument is an empty stop token, so downloads made through here cannot be
    // cancelled; the cancel test calls the function directly.
    std::expected<DownloadedPackage, UpdateError> download(const AvailableUpdate& update,
                                                           Observed& observed) {
        return download_package_to_file(update, folder_.path(), observed.events(), {});
    }

    // A first attempt that the server cuts at `at` bytes, with no retry:
    // it leaves a partial file and its record.
    void leave_partial(PackageServer& server, std::uint64_t at) {
        // Applies to the next answer only, so the download under test, made with the same server
        // afterwards, is not cut again.
        server.drop_next_after(at);
        // Its own observer, so that the events of this first attempt do not mix with those the
        // test goes on to check.
        Observed first;
        auto cut = download(update_for(server.url()), first);
        ASSERT_FALSE(cut.has_value());
        ASSERT_EQ(cut.error().kind, UpdateErrorKind::Http);
        // The later checks on ranges and records rest on exactly `at` bytes having been kept, so a
        // different size ends the set-up here.
        ASSERT_EQ(std::filesystem::file_size(folder_.path() / partial_file_name), at);
    }

    void expect_whole(const std::expected<DownloadedPackage, UpdateError>& result,
                      const std::string& package) {
        // Fatal, because the lines below read the result's value. It returns from this helper
        // only.
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(result->size, package.size());
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of binary data on a
        // mismatch.
        EXPECT_TRUE(quorvane::testing::read_file(result->file) == package);
        // The expected hash is taken over the whole package in one go, so a resumed download
        // passes only if its hash covers the bytes held from before as well as the new ones.
        EXPECT_EQ(result->hash, hash_of(package));
    }

    // A proxy set in the environment of the test run could otherwise come between the client and
    // the server on 127.0.0.1.
    quorvane::testing::ScopedEnvironment environment_ =
        quorvane::testing::ScopedEnvironment::without_proxy_variables();
    TempFolder folder_;
};

TEST_F(DownloadToFile, AConnectionDroppedAt60PercentResumesWithRangeAndIfRange) {
    const std::string package = make_package(3 << 20);
    PackageServer server(package);
    // Integer division rounds down: 3145728 * 6 / 10 gives 1887436, which leaves 1258292 bytes for
    // the second request.
    const std::uint64_t cut = package.size() * 6 / 10;
    server.drop_next_after(cut);
    Observed observed;
    // One wait in the list allows one retry, so two attempts at most.
    auto result = download(update_for(server.url(), {20ms}), observed);
    expect_whole(result, package);

    const auto served = server.served();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_FALSE(served[0].range.has_value());
    EXPECT_EQ(served[0].body_bytes, cut);
    EXPECT_EQ(served[1].range, "bytes=" + std::to_string(cut) + "-");
    // If-Range carries the validator of the first answer: the server sends the rest only while it
    // still matches, and otherwise the whole package. The quotes are part of the validator.
    EXPECT_EQ(served[1].if_range, "\"package-1\"");
    EXPECT_EQ(served[1].status, 206);
    EXPECT_EQ(served[1].body_bytes, package.size() - cut);
    // The two bodies add up to one package, so no byte was sent twice.
    EXPECT_EQ(server.body_bytes_sent(), package.size());
    ASSERT_EQ(observed.waits.size(), 1u);
    EXPECT_EQ(observed.waits[0].cause, RetryCause::ConnectionLost);
    EXPECT_EQ(observed.positions, std::vector<std::uint64_t>{cut});
    EXPECT_EQ(observed.reported, package.size());
    EXPECT_EQ(observed.finished, 1);
}

TEST_F(DownloadToFile, ALaterAttemptResumesWhereAnEarlierOneStopped) {
    // As after a restart of the program: a new call finds the partial file
    // and its record.
    const std::string package = make_package(2 << 20);
    PackageServer server(package);
    // The first call ends in failure and its observer is gone; what passes to the second call is
    // only what lies in the folder.
    leave_partial(server, package.size() / 2);
    Observed observed;
    auto result = download(update_for(server.url()), observed);
    expect_whole(result, package);
    EXPECT_TRUE(result->resumed);
    const auto served = server.served();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[1].range, "bytes=" + std::to_string(package.size() / 2) + "-");
    EXPECT_EQ(server.body_bytes_sent(), package.size());
    EXPECT_TRUE(observed.noted("resuming the update download at byte " + std::to_string(package.size() / 2)));
}

// Every answer that does not continue the bytes held, and every partial
// file that does not match its record, starts again from byte 0, says so
// in the log, and still ends with the whole package.
TEST_F(DownloadToFile, AnythingInconsistentStartsAgainFromZero) {
    // `spoil` runs between the cut attempt and the new one, and changes either the server or the
    // files on disk. `requests` is 1 when the partial file is given up before asking, or when the
    // answer to the range request already carries the whole package. It is 2 when that answer is
    // of no use and the package must be asked for again.
    struct Case {
        std::string name;
        std::function<void(PackageServer&, const std::filesystem::path& folder)> spoil;
        std::string note;
        std::size_t requests;  // after the first, cut one
    };
    const std::vector<Case> cases{
        {"the validator changed", [](PackageServer& s, const auto&) { s.set_etag("\"package-2\""); },
         "the server sent the whole package instead of the rest", 1},
        {"the server ignores ranges",
         [](PackageServer& s, const auto&) { s.set_ranges(PackageServer::Ranges::Ignore); },
         "the server sent the whole package instead of the rest", 1},
        {"416", [](PackageServer& s, const auto&) { s.set_ranges(PackageServer::Ranges::Refuse); },
         "the server cannot send the rest (416)", 2},
        {"a part that starts elsewhere",
         [](PackageServer& s, const auto&) { s.set_ranges(PackageServer::Ranges::StartElsewhere); },
         "the server sent a part that starts elsewhere", 2},
        {"one byte flipped on disk",
         [](PackageServer&, const std::filesystem::path& folder) {
             // Opened for both reading and writing, so the file is not emptied and its length
             // stays as recorded. Only a check of the content can find the change.
             std::fstream file(folder / partial_file_name, std::ios::in | std::ios::out | std::ios::binary);
             file.seekg(1000);
             const char byte = static_cast<char>(file.get());
             // Reading moved the position on by one, and a file stream needs a seek between
             // reading and writing in any case.
             file.seekp(1000);
             // Flipping a bit is sure to change the byte, whereas a fixed value might happen to be
             // the one already there.
             file.put(static_cast<char>(byte ^ 0x01));
         },
         "does not match its record", 1},
        {"a record for another address",
         [](PackageServer&, const std::filesystem::path& folder) {
             auto record = read_download_record(folder / record_file_name);
             ASSERT_TRUE(record.has_value());
             record->url += "?other";
             ASSERT_TRUE(write_download_record(folder / record_file_name, *record));
         },
         "cannot be resumed", 1},
        {"a record that claims more than the file holds",
         [](PackageServer&, const std::filesystem::path& folder) {
             auto record = read_download_record(folder / record_file_name);
             ASSERT_TRUE(record.has_value());
             // The file holds 629145 bytes, so the record now claims 629155. Resuming at that
             // point would leave a gap of ten bytes in the package.
             record->held += 10;
             ASSERT_TRUE(write_download_record(folder / record_file_name, *record));
         },
         "cannot be resumed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = make_package(1 << 20);
        PackageServer server(package);
        leave_partial(server, package.size() * 6 / 10);
        c.spoil(server, folder_.path());
        Observed observed;
        // With no waits allowed, the cases that need two requests also show that starting again is
        // not counted as a retry.
        auto result = download(update_for(server.url()), observed);
        expect_whole(result, package);
        EXPECT_FALSE(result->resumed);
        EXPECT_TRUE(observed.noted(c.note)) << ::testing::PrintToString(observed.notes);
        // The 1 is the cut request made by leave_partial.
        EXPECT_EQ(server.served().size(), 1 + c.requests);
        EXPECT_EQ(observed.reported, package.size());
        // The folder is shared by all rounds, so both files must go, or the next round's first
        // attempt would find them and not start from nothing.
        std::filesystem::remove_all(folder_.path() / partial_file_name);
        std::filesystem::remove_all(folder_.path() / record_file_name);
    }
}

TEST_F(DownloadToFile, ServerErrorsAreRetriedAndClientErrorsAreNot) {
    const std::string package = make_package(100000);
    PackageServer server(package);
    // Two failures against three allowed waits: the third request succeeds and the last wait is
    // not used.
    server.fail_next_with(503, 2);
    Observed observed;
    auto result = download(update_for(server.url(), {10ms, 10ms, 10ms}), observed);
    expect_whole(result, package);
    EXPECT_EQ(server.served().size(), 3u);
    ASSERT_FALSE(observed.waits.empty());
    EXPECT_EQ(observed.waits[0].cause, RetryCause::ServerError);
    EXPECT_EQ(observed.waits[0].status, 503);

    // The second half uses the same folder and must not begin with the package just downloaded.
    std::filesystem::remove_all(folder_.path() / partial_file_name);
    std::filesystem::remove_all(folder_.path() / record_file_name);
    PackageServer refusing(package);
    // Set for five answers, more than the client could ask for with three waits, so a client that
    // did retry would meet 404 each time and show it in the request count.
    refusing.fail_next_with(404, 5);
    Observed refused;
    auto missing = download(update_for(refusing.url(), {10ms, 10ms, 10ms}), refused);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text, "`Download request failed with status: 404 Not Found`");
    EXPECT_EQ(refusing.served().size(), 1u);
    EXPECT_TRUE(refused.waits.empty());
}

TEST_F(DownloadToFile, GivesUpAfterTheLastWaitWithTheClientsText) {
    const std::string package = make_package(400000);
    PackageServer server(package);
    // The three attempts cover bytes 0 to 50000, 50000 to 100000 and 100000 to 150000 of 400000.
    // Progress alone does not earn further attempts: two waits allow three requests, however much
    // each one brings.
    server.drop_every_answer_after(50000);
    Observed observed;
    auto result = download(update_for(server.url(), {10ms, 10ms}), observed);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Http);
    EXPECT_EQ(result.error().text, "request or response body error for url (" + server.url() + ")");
    EXPECT_EQ(server.served().size(), 3u);
    // Each attempt went on from where the one before stopped.
    EXPECT_EQ(server.served()[2].range, "bytes=100000-");
}

TEST_F(DownloadToFile, CancelDuringARetryWaitStopsAtOnce) {
    const std::string package = make_package(200000);
    PackageServer server(package);
    server.drop_next_after(100000);
    std::atomic<bool> cancelled{false};
    AvailableUpdate update = update_for(server.url(), {30s});
    const StopToken stop([&] { return cancelled.load(); });
    Observed observed;
    // The callbacks are taken from the observer first and then one is replaced. The replacement
    // records the notice itself, so the observer still sees it.
    DownloadEvents events = observed.events();
    events.on_retry_wait = [&](const RetryNotice& notice) {
        observed.waits.push_back(notice);
        // Set from inside the callback, so the cancel falls in the retry wait on each run and
        // needs no second thread or timing.
        cancelled = true;  // as "Отмена" pressed while the window counts down
    };
    const auto started = std::chrono::steady_clock::now();
    auto result = download_package_to_file(update, folder_.path(), events, stop);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, UpdateErrorKind::Cancelled);
    EXPECT_EQ(result.error().text, "update download cancelled");
    ASSERT_EQ(observed.waits.size(), 1u);
    // A quarter of 30 s is 7.5 s, so the wait lies between 22.5 s and 37.5 s; both limits are
    // rounded outwards to whole seconds.
    EXPECT_GE(observed.waits[0].left, 22s);  // 30 s less at most a quarter
    EXPECT_LE(observed.waits[0].left, 38s);
    // Not a speed check: without the cancel the wait alone is 22 s or more.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    // No second request: the cancel ends the download and does not merely cut the wait short.
    EXPECT_EQ(server.served().size(), 1u);
}

TEST_F(DownloadToFile, TheRecordFollowsTheBytesHeld) {
    const std::string package = make_package(9 << 20);
    PackageServer server(package);
    // The attempt ends in an error, yet the record must account for all 6 MiB in the file. A
    // record that lagged behind would make the next call fetch bytes it already holds.
    leave_partial(server, 6 << 20);
    const auto record = read_download_record(folder_.path() / record_file_name);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->url, server.url());
    EXPECT_EQ(record->validator, "\"package-1\"");
    // The length is that of the whole package, known from the answer's headers, not that of the
    // part received.
    EXPECT_EQ(record->length, package.size());
    EXPECT_EQ(record->held, 6u << 20);
    // The hash covers the held bytes only; it is what lets a later call notice that the partial
    // file has changed on disk.
    EXPECT_EQ(record->held_hash, hash_of(package.substr(0, 6 << 20)));
}

}  // namespace
}  // namespace quorvane::updates

namespace quorvane::updates {
namespace {

TEST(RangeAnswer, OnlyTheExactRestOfTheSamePackageIsAppended) {
    DownloadRecord record;
    record.validator = "\"v1\"";
    // With 600 of 1000 bytes held, the one range that fits is 600-999, as the end of a
    // Content-Range is inclusive: 400 bytes.
    record.length = 1000;
    record.held = 600;
    const std::optional<std::string> same = "\"v1\"";
    struct Case {
        long status;
        std::optional<std::string> content_range;
        std::optional<std::string> validator;
        RangeFit fit;
    };
    // A 206 without a validator is accepted if its range fits, but a different validator is not.
    // The total must be given and equal the recorded one, and a number too large for 64 bits must
    // be refused, not wrapped round. A 200 restarts within the body being received, since that is
    // already the whole package, while a 416 needs a new request. Statuses such as 404 and 503 say
    // nothing about the held bytes, so they give no reason to drop them.
    const std::vector<Case> cases{
        {206, "bytes 600-999/1000", same, RangeFit::Append},
        {206, "bytes 600-999/1000", std::nullopt, RangeFit::Append},
        {206, "bytes 600-999/1000", "\"v2\"", RangeFit::RestartAnew},
        {206, "bytes 0-999/1000", same, RangeFit::RestartAnew},
        {206, "bytes 601-999/1000", same, RangeFit::RestartAnew},
        {206, "bytes 600-998/1000", same, RangeFit::RestartAnew},
        {206, "bytes 600-1199/1200", same, RangeFit::RestartAnew},
        {206, "bytes 600-999/*", same, RangeFit::RestartAnew},
        {206, "bytes */1000", same, RangeFit::RestartAnew},
        {206, "600-999/1000", same, RangeFit::RestartAnew},
        {206, "bytes 600-999/1000x", same, RangeFit::RestartAnew},
        {206, "bytes 600-999/99999999999999999999999", same, RangeFit::RestartAnew},
        {206, std::nullopt, same, RangeFit::RestartAnew},
        {200, std::nullopt, same, RangeFit::RestartInBody},
        {416, "bytes */1000", same, RangeFit::RestartAnew},
        {204, std::nullopt, same, RangeFit::RestartAnew},
        {404, std::nullopt, same, RangeFit::NotAnAnswer},
        {503, std::nullopt, same, RangeFit::NotAnAnswer},
    };
    for (const Case& c : cases) {
        const auto verdict = judge_range_answer(c.status, c.content_range, c.validator, record);
        EXPECT_EQ(verdict.fit, c.fit) << c.status << " " << c.content_range.value_or("(none)");
        // A reason must be present exactly when the held bytes are given up, that is for both
        // kinds of restart.
        EXPECT_EQ(verdict.why.empty(), c.fit == RangeFit::Append || c.fit == RangeFit::NotAnAnswer);
    }
}

// The second argument runs from 0 to 1 and scales the wait from three quarters to five quarters,
// with 0.5 leaving it unchanged. Values outside are pulled back to the nearer end: applied as it
// stands, -3.0 would turn 8000 ms into a negative wait of -6000 ms, and 7.0 would stretch it to
// 34000 ms.
TEST(RetryWait, IsSpreadByAQuarterAtMost) {
    using std::chrono::milliseconds;
    EXPECT_EQ(jittered_wait(milliseconds(8000), 0.0), milliseconds(6000));
    EXPECT_EQ(jittered_wait(milliseconds(8000), 0.5), milliseconds(8000));
    EXPECT_EQ(jittered_wait(milliseconds(8000), 1.0), milliseconds(10000));
    EXPECT_EQ(jittered_wait(milliseconds(8000), -3.0), milliseconds(6000));
    EXPECT_EQ(jittered_wait(milliseconds(8000), 7.0), milliseconds(10000));
}

}  // namespace
}  // namespace quorvane::updates
