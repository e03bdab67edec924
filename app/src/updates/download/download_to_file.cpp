#include "updates/download/download_to_file.hpp"

#include <array>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "updates/download/download_record.hpp"
#include "updates/download/partial_file.hpp"
#include "updates/download/range_answer.hpp"
#include "updates/download/retry_pause.hpp"
#include "updates/files/disk_space.hpp"
#include "updates/files/file_system_error.hpp"
#include "updates/http/content_length.hpp"
#include "updates/http/http_client.hpp"
#include "updates/http/reason_phrase.hpp"

namespace quorvane::updates {
namespace {

// How often the record follows the file: a kill loses at most this much.
constexpr std::uint64_t record_step_bytes = 4ull << 20;
constexpr std::size_t validator_length_limit = 1024;

std::string status_text(long status) {
    auto reason = http::standard_reason_phrase(status);
    // Status 404 gives "404 Not Found".
    return std::to_string(status) + " " + std::string(reason.value_or("<unknown status code>"));
}

UpdateError status_error(long status) {
    return UpdateError{UpdateErrorKind::DownloadStatus,
                       "`Download request failed with status: " + status_text(status) + "`"};
}

UpdateError too_large(std::uint64_t ceiling) {
    return UpdateError{UpdateErrorKind::PackageTooLarge,
                       "Update package exceeds the size limit of " + std::to_string(ceiling) + " bytes"};
}

// A validator goes back to the server as If-Range and into the record:
// only a short header value of visible ASCII qualifies; without one the
// download cannot be resumed, only started again.
std::string validator_of(const http::ResponseHead& head) {
    auto value = head.header("ETag");
    // Last-Modified is used only when ETag is missing or empty. An ETag that is too long or holds
    // a refused character gives no validator at all.
    if (!value || value->empty()) value = head.header("Last-Modified");
    if (!value || value->empty() || value->size() > validator_length_limit) return {};
    for (char c : *value) {
        // Bytes from 0x80 up fail either way: they are negative where char is signed and above
        // 0x7e where it is not. A space passes, which Last-Modified dates need.
        if (c < 0x20 || c > 0x7e) return {};
    }
    return *value;
}

// A write to the partial file failed; carried out of the body callback.
struct WriteFailure {
    std::error_code error;
};
// The held bytes and the rest together pass the package ceiling.
struct PastTheCeiling {};

// What one request learned from its answer's head, for judging how the
// transfer ended.
struct Answer {
    bool ranged = false;  // asked for the rest of held bytes
    std::optional<std::uint64_t> total;
    std::optional<UpdateError> refused;  // decided from the head, before any byte of the body
    long failed_status = 0;
    bool ask_again = false;  // the held bytes cannot be continued; ask for the whole package
};

enum class RangeStep { Append, ReadWhole, Skip };

// Separates a full disk, where the user can make room, from other file errors.
bool is_disk_full(const std::error_code& error) {
#ifdef _WIN32
    return error.value() == 112 /* ERROR_DISK_FULL */ || error.value() == 39 /* ERROR_HANDLE_DISK_FULL */;
#else
    return error == std::errc::no_space_on_device;
#endif
}

// One offer's download: the partial file, what is known of it, and the
// digest of the bytes it holds.
class Download {
public:
    Download(const AvailableUpdate& update, std::filesystem::path folder, PartialFile file,
             const DownloadEvents& events, const StopToken& stop)
        : update_(update),
          folder_(std::move(folder)),
          file_(std::move(file)),
          events_(events),
          stop_(stop),
          http_(update.http) {
        http_.cancelled = stop.as_function();
    }

    // Takes up where an earlier attempt left off: the bytes its record
    // vouches for, and whatever a killed attempt wrote after them under the
    // same validator (the signature judges those, and a resume that fails
    // it is fetched again from byte 0). Anything else starts from nothing.
    std::expected<void, UpdateError> adopt_earlier_bytes() {
        if (file_.replaced_something())
            note(
                "the partial update download was not a regular file of ours; removed it, starting from byte "
                "0");
        const auto record = read_download_record(record_path());
        if (record && record->url == update_.download_url && !record->validator.empty() &&
            record->held <= file_.size()) {
            if (record->length && file_.size() > *record->length) {
                if (auto cut = file_.truncate(record->held); !cut)
                    return std::unexpected(file_system_error(cut.error()));
            }
            digest_ = PackageDigest();
            if (auto hashed = hash_bytes(0, record->held, digest_); !hashed) return hashed;
            if (digest_.peek() == record->held_hash) {
                if (auto hashed = hash_bytes(record->held, file_.size(), digest_); !hashed) return hashed;
                record_ = *record;
                record_.held = file_.size();
                record_.held_hash = digest_.peek();
                resumed_ = file_.size() > 0;
                if (resumed_) note("resuming the update download at byte " + std::to_string(file_.size()));
                return {};
            }
            note("the partial update download does not match its record; starting again from byte 0");
        } else if (record || file_.size() > 0) {
            note("the partial update download cannot be resumed; starting again from byte 0");
        }
        return start_again();
    }

    std::expected<DownloadedPackage, UpdateError> run() {
        const auto& waits = update_.http.limits.retry_waits;
        std::random_device random;
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (std::size_t attempt = 0;; ++attempt) {
            auto outcome = attempt_once();
            if (outcome) return outcome;
            if (!retryable_ || attempt >= waits.size()) return outcome;
            const RetryCause cause = retry_status_ ? RetryCause::ServerError : RetryCause::ConnectionLost;
            note("update download interrupted (" + outcome.error().display_text() + "); retrying");
            const auto wait = jittered_wait(waits[attempt], unit(random));
            const bool waited = pause_before_retry(wait, stop_.as_function(), [&](std::chrono::seconds left) {
                if (events_.on_retry_wait) events_.on_retry_wait(RetryNotice{cause, retry_status_, left});
            });
            if (!waited) return std::unexpected(stopped_error());
        }
    }

private:
    std::filesystem::path record_path() const { return folder_ / record_file_name; }

    void note(const std::string& line) const {
        if (events_.on_note) events_.on_note(line);
    }

    // Adds the file's bytes from `from` to `to` to `digest`.
    std::expected<void, UpdateError> hash_bytes(std::uint64_t from, std::uint64_t to,
                                                PackageDigest& digest) const {
        std::vector<std::uint8_t> buffer(1 << 20);
        for (std::uint64_t offset = from; offset < to;) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - offset));
            const auto read = file_.read_at(offset, std::span(buffer.data(), wanted));
            if (!read) return std::unexpected(file_system_error(read.error()));
            if (*read == 0) break;
            digest.add(std::span(buffer.data(), *read));
            offset += *read;
        }
        return {};
    }

    std::expected<void, UpdateError> start_again() {
        if (auto cut = file_.truncate(0); !cut) return std::unexpected(file_system_error(cut.error()));
        // Whatever holds the record's name goes, a link without being followed.
        std::error_code ignored;
        std::filesystem::remove_all(record_path(), ignored);
        digest_ = PackageDigest();
        record_ = DownloadRecord{};
        record_.url = update_.download_url;
        record_.held_hash = digest_.peek();
        resumed_ = false;
        return {};
    }

    void save_record() {
        // Length and hash must be taken at the same moment, with each appended byte already in the
        // digest; otherwise a later run would discard the file. A failed write of the record is
        // not reported, since it only costs a longer download later.
        record_.held = file_.size();
        record_.held_hash = digest_.peek();
        last_saved_ = record_.held;
        // Without a validator a resume is never tried, so the record would
        // only mislead.
        if (!record_.validator.empty()) write_download_record(record_path(), record_);
    }

    std::expected<DownloadedPackage, UpdateError> attempt_once() {
        retryable_ = false;
        retry_status_ = 0;
        // A kill after the last byte: nothing is left to ask for.
        if (record_.length && file_.size() > 0 && file_.size() == *record_.length) {
            if (events_.on_position) events_.on_position(file_.size(), record_.length);
            return finish();
        }
        // A request for the rest may show that the held bytes cannot be
        // continued; they are gone then, and the request for the whole
        // package that follows always has an outcome.
        for (;;) {
            if (auto outcome = request()) return std::move(*outcome);
        }
    }

    // One request: for the rest when bytes are held, else for everything.
    // Nothing when the answer showed the held bytes cannot be continued and
    // the whole package has to be asked for.
    std::optional<std::expected<DownloadedPackage, UpdateError>> request() {
        Answer answer;
        answer.ranged = file_.size() > 0;
        auto client = http::Client::create(http_);
        if (!client)
            return std::unexpected(UpdateError{UpdateErrorKind::Http, client.error().display_text()});

        const std::uint64_t ceiling = update_.http.limits.package_bytes;
        std::expected<http::ResponseHead, http::HttpError> head = std::unexpected(http::HttpError{});
        try {
            head = client->get_streaming(
                update_.download_url, request_headers(answer.ranged), ceiling,
                [&](const http::ResponseHead& response) { return judge_head(response, answer); },
                [&](std::span<const std::byte> piece) { keep_piece(piece, answer.total); });
        } catch (const PastTheCeiling&) {
            save_record();
            return std::unexpected(too_large(ceiling));
        } catch (const WriteFailure& failure) {
            if (is_disk_full(failure.error))
                return std::unexpected(disk_full(folder_, answer.total.value_or(file_.size())));
            return std::unexpected(file_system_error(failure.error));
        }
        if (answer.ask_again) return std::nullopt;
        return conclude(head, answer);
    }

    Headers request_headers(bool ranged) const {
        Headers headers =
            http::with_default_header(update_.http.extra_headers, "Accept", "application/octet-stream");
        if (ranged) {
            headers.emplace_back("Range", "bytes=" + std::to_string(file_.size()) + "-");
            headers.emplace_back("If-Range", record_.validator);
        }
        return headers;
    }

    // Decides from the head alone whether the body is worth reading, so
    // that nothing is written for an answer that cannot become the package.
    http::BodyDecision judge_head(const http::ResponseHead& response, Answer& answer) {
        bool whole = !answer.ranged;
        if (answer.ranged) {
            const RangeStep step = judge_ranged_head(response, answer);
            if (step == RangeStep::Skip) return http::BodyDecision::Skip;
            whole = step == RangeStep::ReadWhole;
        }
        if (whole && !take_whole_answer(response, answer)) return http::BodyDecision::Skip;
        if (!has_room(answer)) return http::BodyDecision::Skip;
        if (answer.ranged && !whole && events_.on_position) events_.on_position(file_.size(), answer.total);
        save_record();
        return http::BodyDecision::Read;
    }

    // The answer to a request for the rest: it continues the held bytes,
    // carries the whole package instead, or is no answer to read.
    RangeStep judge_ranged_head(const http::ResponseHead& response, Answer& answer) {
        const std::string validator = validator_of(response);
        const auto verdict = judge_range_answer(
            response.status, response.header("Content-Range"),
            validator.empty() ? std::nullopt : std::optional<std::string>(validator), record_);
        switch (verdict.fit) {
            case RangeFit::Append:
                answer.total = record_.length;
                return RangeStep::Append;
            case RangeFit::NotAnAnswer:
                answer.failed_status = response.status;
                return RangeStep::Skip;
            case RangeFit::RestartInBody:
            case RangeFit::RestartAnew:
                break;
        }
        note(verdict.why + "; starting the update download again from byte 0");
        if (auto reset = start_again(); !reset) {
            answer.refused = reset.error();
            return RangeStep::Skip;
        }
        if (events_.on_position) events_.on_position(0, std::nullopt);
        if (verdict.fit == RangeFit::RestartAnew) {
            answer.ask_again = true;
            return RangeStep::Skip;
        }
        return RangeStep::ReadWhole;
    }

    // An answer with the whole package names its length and validator anew.
    bool take_whole_answer(const http::ResponseHead& response, Answer& answer) {
        if (response.status < 200 || response.status > 299) {
            answer.failed_status = response.status;
            return false;
        }
        const auto length = response.header("Content-Length");
        answer.total = length ? http::parse_content_length(*length) : std::nullopt;
        record_.validator = validator_of(response);
        record_.length = answer.total;
        return true;
    }

    // An announcement past the ceiling is refused as such, before the free
    // space is asked: a length no disk holds is no reason to tell the user
    // to make room.
    bool has_room(Answer& answer) const {
        const std::uint64_t ceiling = update_.http.limits.package_bytes;
        if (answer.total && *answer.total > ceiling) {
            answer.refused = too_large(ceiling);
            return false;
        }
        if (answer.total && *answer.total > file_.size()) {
            if (auto missing = missing_disk_space(folder_, *answer.total - file_.size())) {
                answer.refused = *missing;
                return false;
            }
        }
        return true;
    }

    // A piece has no way to end the transfer but a throw, which request
    // catches: PastTheCeiling or WriteFailure.
    void keep_piece(std::span<const std::byte> piece, std::optional<std::uint64_t> total) {
        const std::uint64_t ceiling = update_.http.limits.package_bytes;
        if (piece.size() > ceiling - std::min(ceiling, file_.size())) throw PastTheCeiling{};
        if (events_.on_progress) events_.on_progress(piece.size(), total);
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
        if (auto written = file_.append(bytes); !written) throw WriteFailure{written.error()};
        digest_.add(bytes);
        if (file_.size() - last_saved_ >= record_step_bytes) save_record();
    }

    // Nothing when the whole package is to be asked for next.
    std::optional<std::expected<DownloadedPackage, UpdateError>> conclude(
        const std::expected<http::ResponseHead, http::HttpError>& head, const Answer& answer) {
        if (answer.refused) return std::unexpected(*answer.refused);
        if (!head) return std::unexpected(transfer_failure(head.error()));
        if (answer.ask_again) return std::nullopt;
        if (answer.failed_status != 0) return std::unexpected(status_failure(answer.failed_status));
        if (answer.total && file_.size() != *answer.total) return std::unexpected(ended_short(*answer.total));
        return finish();
    }

    // What was received stays for a resume, whatever ended the transfer.
    UpdateError transfer_failure(const http::HttpError& error) {
        save_record();
        switch (error.kind) {
            case http::HttpErrorKind::Cancelled:
                return stopped_error();
            case http::HttpErrorKind::TooLarge:
                return too_large(update_.http.limits.package_bytes);
            case http::HttpErrorKind::Request:
            case http::HttpErrorKind::Body:
                retryable_ = true;
                break;
            default:
                break;
        }
        return UpdateError{UpdateErrorKind::Http, error.display_text()};
    }

    // A server error may pass; any other status will not.
    UpdateError status_failure(long status) {
        if (status >= 500 && status <= 599) {
            retryable_ = true;
            retry_status_ = status;
        }
        return status_error(status);
    }

    // Framing already holds the body to its own length; a part that ends
    // short of the whole is no package.
    UpdateError ended_short(std::uint64_t total) {
        note("the update download ended at byte " + std::to_string(file_.size()) + " of " +
             std::to_string(total) + "; starting again from byte 0");
        if (auto reset = start_again(); !reset) return reset.error();
        retryable_ = true;
        return UpdateError{UpdateErrorKind::Http, "incomplete package"};
    }

    std::expected<DownloadedPackage, UpdateError> finish() {
        save_record();
        if (events_.on_finished) events_.on_finished();
        return DownloadedPackage{folder_ / partial_file_name, file_.size(), digest_.peek(), resumed_};
    }

    const AvailableUpdate& update_;
    std::filesystem::path folder_;
    PartialFile file_;
    const DownloadEvents& events_;
    const StopToken& stop_;
    HttpSettings http_;  // the update's, with the transfer asking `stop_`
    PackageDigest digest_;
    DownloadRecord record_;
    std::uint64_t last_saved_ = 0;
    // True only when bytes of an earlier run were adopted and kept; continuing after a retry
    // within this run does not set it.
    bool resumed_ = false;
    bool retryable_ = false;
    long retry_status_ = 0;
};

}  // namespace

std::expected<DownloadedPackage, UpdateError> download_package_to_file(const AvailableUpdate& update,
                                                                       const std::filesystem::path& folder,
                                                                       const DownloadEvents& events,
                                                                       const StopToken& stop) {
    auto file = PartialFile::open(folder / partial_file_name);
    if (!file) return std::unexpected(file_system_error(file.error()));
    Download download(update, folder, std::move(*file), events, stop);
    if (auto adopted = download.adopt_earlier_bytes(); !adopted) return std::unexpected(adopted.error());
    return download.run();
}

}  // namespace quorvane::updates
