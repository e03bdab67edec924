#pragma once

#include "updates/update_types.hpp"

#include <system_error>

namespace quorvane::updates {

// "<the system's text> (os error <number>)".
UpdateError file_system_error(const std::error_code& error);

// The error of the last failed C library call.
std::error_code last_system_error();

}  // namespace quorvane::updates
