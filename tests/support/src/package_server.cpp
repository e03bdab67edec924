/*
 * Serves one package at /package and misbehaves on request: it can fail, break off or pause an
 * answer, or treat ranges wrongly. The setters store the wanted behaviour under `mutex_`; `answer`
 * takes it up when a request arrives, records the request in `served_` and hands the body to a
 * content provider that sends it in pieces. The provider works from copies of the drop and hold
 * limits, so later settings do not alter an answer under way. `hold_changed_` links a paused
 * provider with the test thread that waits for the pause and ends it.
 */
#include "quorvane/testing/package_server.hpp"

#include <algorithm>
#include <charconv>

namespace quorvane::testing {
namespace {

// The first byte a "bytes=N-" range asks for.
std::optional<std::uint64_t> range_start(const std::string& range) {
    // Only an open-ended single range counts: "bytes=100-" gives 100, while "bytes=0-99",
    // "bytes=-5" and "bytes=-" give none, and the request is then answered with the whole package.
    if (!range.starts_with("bytes=") || !range.ends_with("-")) return std::nullopt;
    std::uint64_t start = 0;
    const char* first = range.data() + 6;
    const char* last = range.data() + range.size() - 1;
    const auto [end, error] = std::from_chars(first, last, start);
    if (error != std::errc{} || end != last) return std::nullopt;
    return start;
}

}  // namespace

PackageServer::PackageServer(std::string package, Transport transport)
    : package_(std::move(package)), server_(transport) {
    server_.handle("/package", [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, response);
    });
}

// Wakes a provider that is still paused, before the members it uses are destroyed.
PackageServer::~PackageServer() { release_hold(); }

// Arms a pause for one answer and forgets the state of the previous hold. It must come before the
// request it is meant for.
void PackageServer::hold_next_after(std::uint64_t bytes) {
    const std::lock_guard lock(mutex_);
    hold_after_ = bytes;
    holding_ = false;
    released_ = false;
}

// Returns false when the limit passes first. `holding_` stays set after the release, so this keeps
// returning true until the next hold is armed.
bool PackageServer::wait_until_held(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return hold_changed_.wait_for(lock, limit, [this] { return holding_; });
}

void PackageServer::release_hold() {
    {
        const std::lock_guard lock(mutex_);
        // This stays true until the next `hold_next_after`, so a release that comes before the
        // answer reaches its limit cancels the pause.
        released_ = true;
    }
    hold_changed_.notify_all();
}

void PackageServer::set_ranges(Ranges ranges) {
    const std::lock_guard lock(mutex_);
    ranges_ = ranges;
}

void PackageServer::set_etag(std::string etag) {
    const std::lock_guard lock(mutex_);
    etag_ = std::move(etag);
}

void PackageServer::drop_next_after(std::uint64_t bytes, int count) {
    const std::lock_guard lock(mutex_);
    drop_after_ = bytes;
    drops_left_ = count;
}

void PackageServer::fail_next_with(int status, int count) {
    const std::lock_guard lock(mutex_);
    failure_status_ = status;
    failures_left_ = count;
}

void PackageServer::drop_every_answer_after(std::optional<std::uint64_t> bytes) {
    const std::lock_guard lock(mutex_);
    drop_always_after_ = bytes;
}

std::vector<PackageServer::Served> PackageServer::served() const {
    const std::lock_guard lock(mutex_);
    return served_;
}

// Sums what was handed to the connection over all answers, broken ones included; after a resumed
// download this shows whether bytes were sent twice.
std::uint64_t PackageServer::body_bytes_sent() const {
    const std::lock_guard lock(mutex_);
    std::uint64_t total = 0;
    for (const Served& served : served_) total += served.body_bytes;
    return total;
}

void PackageServer::answer(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    Served served;
    if (request.has_header("Range")) served.range = request.get_header_value("Range");
    if (request.has_header("If-Range")) served.if_range = request.get_header_value("If-Range");
    // The lock is held until this answer is appended, so the index is its place in `served_`. The
    // provider keeps the index because a reference would dangle once the vector grows.
    const std::size_t index = served_.size();

    // Failures come first and use up neither a drop nor a hold: after `fail_next_with(503, 2)` and
    // `hold_next_after(10)`, the third request is the one that pauses.
    if (failures_left_ > 0) {
        --failures_left_;
        served.status = failure_status_;
        served_.push_back(served);
        response.status = served.status;
        return;
    }
    std::optional<std::uint64_t> drop = drop_always_after_;
    const std::optional<std::uint64_t> hold = hold_after_;
    hold_after_.reset();
    // A counted drop takes the place of the standing limit for this answer.
    if (drops_left_ > 0) {
        --drops_left_;
        drop = drop_after_;
    }
    if (!etag_.empty()) response.set_header("ETag", etag_);
    // This server answers ranges itself, the broken ways included; the
    // library would otherwise cut every answer to the asked range.
    const_cast<httplib::Request&>(request).ranges.clear();

    const auto start = served.range ? range_start(*served.range) : std::nullopt;
    // If-Range must equal the current ETag exactly. With another value, or with no ETag set, the
    // range is ignored and the whole package goes out with 200.
    const bool validator_holds = !served.if_range || (!etag_.empty() && *served.if_range == etag_);
    std::uint64_t offset = 0;
    if (start && validator_holds && ranges_ != Ranges::Ignore) {
        // A start at or past the end cannot be satisfied; for a package of 3000 bytes the last
        // valid start is 2999.
        if (ranges_ == Ranges::Refuse || *start >= package_.size()) {
            served.status = 416;
            served_.push_back(served);
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(package_.size()));
            return;
        }
        served.status = 206;
        offset = *start;
        // The header may name a false start while the body still begins at `offset`. For 3000
        // bytes asked from 1000, `StartElsewhere` announces "bytes 500-2499/3000" and sends bytes
        // 1000 to 2999.
        const std::uint64_t named = ranges_ == Ranges::StartElsewhere ? offset / 2 : offset;
        response.set_header("Content-Range", "bytes " + std::to_string(named) + "-" +
                                                 std::to_string(named + package_.size() - offset - 1) + "/" +
                                                 std::to_string(package_.size()));
    } else {
        served.status = 200;
    }
    served_.push_back(served);
    lock.unlock();

    response.status = served.status;
    response.set_content_provider(
        package_.size() - offset, "application/octet-stream",
        [this, index, drop, hold, offset](std::size_t at, std::size_t length, httplib::DataSink& sink) {
            std::uint64_t sent = 0;
            {
                std::unique_lock guard(mutex_);
                sent = served_[index].body_bytes;
                // The hold is tested before the drop, so with equal limits the answer pauses first
                // and breaks off after the release. Waiting gives up the mutex, which leaves the
                // other methods usable.
                if (hold && sent >= *hold && !released_) {
                    holding_ = true;
                    hold_changed_.notify_all();
                    hold_changed_.wait(guard, [this] { return released_; });
                }
            }
            // Returning false breaks the connection off short of the announced length.
            if (drop && sent >= *drop) return false;
            std::size_t piece = std::min<std::size_t>(length, 64 * 1024);
            if (drop) piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, *drop - sent));
            // Pieces are cut to end exactly at the limit: a hold at 100000 sends 65536 bytes, then
            // 34464, then pauses.
            if (hold && sent < *hold)
                piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, *hold - sent));
            // The write runs without the mutex, since a slow client may block it; the bytes are
            // counted only once it has succeeded.
            if (!sink.write(package_.data() + offset + at, piece)) return false;
            const std::lock_guard guard(mutex_);
            served_[index].body_bytes += piece;
            return true;
        });
}

}  // namespace quorvane::testing
