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
    if (!value || value->empty()) value = head.header("Last-Modified");
    if (!value || value->empty() || value->size() > validator_length_limit) return {};
    for (char c : *value) {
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

    // Takes up where an earlier attempt left off, if its record and the
    // bytes on disk agree; else starts from nothing.
    std::expected<void, UpdateError> adopt_earlier_bytes() {
        const auto record = read_download_record(record_path());
        if (record && record->url == update_.download_url && !record->validator.empty() && record->held > 0 &&
            record->held <= file_.size()) {
            if (auto cut = file_.truncate(record->held); !cut)
                return std::unexpected(file_system_error(cut.error()));
            auto digest = hash_of_held(record->held);
            if (!digest) return std::unexpected(digest.error());
            if (digest->peek() == record->held_hash) {
                digest_ = std::move(*digest);
                record_ = *record;
                resumed_ = true;
                note("resuming the update download at byte " + std::to_string(record->held));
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

    std::expected<PackageDigest, UpdateError> hash_of_held(std::uint64_t held) const {
        PackageDigest digest;
        std::vector<std::uint8_t> buffer(1 << 20);
        for (std::uint64_t offset = 0; offset < held;) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), held - offset));
            const auto read = file_.read_at(offset, std::span(buffer.data(), wanted));
            if (!read) return std::unexpected(file_system_error(read.error()));
            if (*read == 0) break;
            digest.add(std::span(buffer.data(), *read));
            offset += *read;
        }
        return digest;
    }

    std::expected<void, UpdateError> start_again() {
        if (auto cut = file_.truncate(0); !cut) return std::unexpected(file_system_error(cut.error()));
        std::error_code ignored;
        std::filesystem::remove(record_path(), ignored);
        digest_ = PackageDigest();
        record_ = DownloadRecord{};
        record_.url = update_.download_url;
        record_.held_hash = digest_.peek();
        resumed_ = false;
        return {};
    }

    void save_record() {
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
        for (;;) {
            bool ask_again = false;
            auto outcome = request(ask_again);
            if (!ask_again) return outcome;
        }
    }

    // One request: for the rest when bytes are held, else for everything.
    // Sets ask_again when the answer showed the held bytes cannot be
    // continued and the whole package has to be asked for.
    std::expected<DownloadedPackage, UpdateError> request(bool& ask_again) {
        Headers headers =
            http::with_default_header(update_.http.extra_headers, "Accept", "application/octet-stream");
        const bool ranged = file_.size() > 0;
        if (ranged) {
            headers.emplace_back("Range", "bytes=" + std::to_string(file_.size()) + "-");
            headers.emplace_back("If-Range", record_.validator);
        }
        auto client = http::Client::create(http_);
        if (!client)
            return std::unexpected(UpdateError{UpdateErrorKind::Http, client.error().display_text()});

        std::optional<std::uint64_t> total;
        std::optional<UpdateError> refused;  // decided from the head, before any byte of the body
        long failed_status = 0;
        const std::uint64_t ceiling = update_.http.limits.package_bytes;
        const auto on_head = [&](const http::ResponseHead& response) {
            auto length = response.header("Content-Length");
            const auto announced = length ? http::parse_content_length(*length) : std::nullopt;
            bool fresh = !ranged;
            if (ranged) {
                const auto verdict = judge_range_answer(
                    response.status, response.header("Content-Range"),
                    validator_of(response).empty() ? std::nullopt
                                                   : std::optional<std::string>(validator_of(response)),
                    record_);
                switch (verdict.fit) {
                    case RangeFit::Append:
                        total = record_.length;
                        break;
                    case RangeFit::RestartInBody:
                    case RangeFit::RestartAnew:
                        note(verdict.why + "; starting the update download again from byte 0");
                        if (auto reset = start_again(); !reset) {
                            refused = reset.error();
                            return http::BodyDecision::Skip;
                        }
                        if (events_.on_position) events_.on_position(0, std::nullopt);
                        if (verdict.fit == RangeFit::RestartAnew) {
                            ask_again = true;
                            return http::BodyDecision::Skip;
                        }
                        fresh = true;
                        break;
                    case RangeFit::NotAnAnswer:
                        failed_status = response.status;
                        return http::BodyDecision::Skip;
                }
            }
            if (fresh) {
                if (response.status < 200 || response.status > 299) {
                    failed_status = response.status;
                    return http::BodyDecision::Skip;
                }
                total = announced;
                record_.validator = validator_of(response);
                record_.length = total;
            }
            // An announcement past the ceiling is refused as such, before
            // the free space is asked: a length no disk holds is no reason
            // to tell the user to make room.
            if (total && *total > ceiling) {
                refused = too_large(ceiling);
                return http::BodyDecision::Skip;
            }
            if (total && *total > file_.size()) {
                if (auto missing = missing_disk_space(folder_, *total - file_.size())) {
                    refused = *missing;
                    return http::BodyDecision::Skip;
                }
            }
            if (ranged && !fresh && events_.on_position) events_.on_position(file_.size(), total);
            save_record();
            return http::BodyDecision::Read;
        };
        const auto on_piece = [&](std::span<const std::byte> piece) {
            if (piece.size() > ceiling - std::min(ceiling, file_.size())) throw PastTheCeiling{};
            if (events_.on_progress) events_.on_progress(piece.size(), total);
            const std::span bytes(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
            if (auto written = file_.append(bytes); !written) throw WriteFailure{written.error()};
            digest_.add(bytes);
            if (file_.size() - last_saved_ >= record_step_bytes) save_record();
        };

        std::expected<http::ResponseHead, http::HttpError> head = std::unexpected(http::HttpError{});
        try {
            head = client->get_streaming(update_.download_url, headers, ceiling, on_head, on_piece);
        } catch (const PastTheCeiling&) {
            save_record();
            return std::unexpected(too_large(ceiling));
        } catch (const WriteFailure& failure) {
            if (is_disk_full(failure.error))
                return std::unexpected(disk_full(folder_, total.value_or(file_.size())));
            return std::unexpected(file_system_error(failure.error));
        }
        if (refused) return std::unexpected(*refused);
        if (!head) {
            save_record();
            switch (head.error().kind) {
                case http::HttpErrorKind::Cancelled:
                    return std::unexpected(stopped_error());
                case http::HttpErrorKind::TooLarge:
                    return std::unexpected(too_large(ceiling));
                case http::HttpErrorKind::Request:
                case http::HttpErrorKind::Body:
                    retryable_ = true;
                    break;
                default:
                    break;
            }
            return std::unexpected(UpdateError{UpdateErrorKind::Http, head.error().display_text()});
        }
        if (ask_again) return std::unexpected(stopped_error());  // not returned: the caller asks again
        if (failed_status != 0) {
            if (failed_status >= 500 && failed_status <= 599) {
                retryable_ = true;
                retry_status_ = failed_status;
            }
            return std::unexpected(status_error(failed_status));
        }
        if (total && file_.size() != *total) {
            // Framing already holds the body to its own length; a part that
            // ends short of the whole is no package.
            note("the update download ended at byte " + std::to_string(file_.size()) + " of " +
                 std::to_string(*total) + "; starting again from byte 0");
            if (auto reset = start_again(); !reset) return std::unexpected(reset.error());
            retryable_ = true;
            return std::unexpected(UpdateError{UpdateErrorKind::Http, "incomplete package"});
        }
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
