#include "updates/http/transfer_outcome.hpp"

namespace quorvane::updates::http {

std::optional<HttpError> transfer_error(const TransferEnd& end, const std::string& url,
                                        std::uint64_t max_body_bytes, const TransferLimits& limits) {
    // A failure before the final head is the request's; after it, the body's.
    const HttpErrorKind failed = end.head_delivered ? HttpErrorKind::Body : HttpErrorKind::Request;
    switch (end.stop) {
        case TransferStop::Skipped:
        case TransferStop::Complete:
        case TransferStop::Redirect:
        case TransferStop::Failure:
            return std::nullopt;
        case TransferStop::UnusableRedirect:
            return HttpError{HttpErrorKind::Redirect, url, "unusable Location"};
        case TransferStop::TooLarge:
            return HttpError{HttpErrorKind::TooLarge, url,
                             "body larger than " + std::to_string(max_body_bytes) + " bytes"};
        case TransferStop::Cancelled:
            return HttpError{HttpErrorKind::Cancelled, url, "cancelled"};
        case TransferStop::Stalled:
            return HttpError{failed, url,
                             "stalled: fewer than " + std::to_string(limits.stall_minimum_bytes) +
                                 " bytes in " + std::to_string(limits.stall_window.count()) + " ms"};
        case TransferStop::None:
            break;
    }
    if (!end.transfer_ok) return HttpError{failed, url, end.detail};
    if (!end.head_delivered) return HttpError{HttpErrorKind::Request, url, "no final response"};
    if (end.body_length && end.received < *end.body_length)
        return HttpError{HttpErrorKind::Body, url, "connection closed before the announced length"};
    return std::nullopt;
}

}  // namespace quorvane::updates::http
