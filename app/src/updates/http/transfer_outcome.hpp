#pragma once

// What one hop's transfer came to, told from why it stopped and what
// libcurl said, as the error the caller sees. Pure, so each way a transfer
// can end is tested without a server.

#include <cstdint>
#include <optional>
#include <string>

#include "updates/http/http_error.hpp"
#include "updates/update_types.hpp"

namespace quorvane::updates::http {

// Why a hop's transfer was stopped from inside a callback.
enum class TransferStop {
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

struct TransferEnd {
    TransferStop stop = TransferStop::None;
    bool transfer_ok = true;  // libcurl reported no error
    std::string detail;       // libcurl's text for its error
    bool head_delivered = false;
    std::optional<std::uint64_t> body_length;
    std::uint64_t received = 0;
};

// The error that ends the request, or none when the hop's answer stands
// (or, for a Redirect, when the next hop follows).
std::optional<HttpError> transfer_error(const TransferEnd& end, const std::string& url,
                                        std::uint64_t max_body_bytes, const TransferLimits& limits);

}  // namespace quorvane::updates::http
