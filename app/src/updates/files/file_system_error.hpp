#pragma once

#include <system_error>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// "<the system's text> (os error <number>)".
UpdateError file_system_error(const std::error_code& error);

}  // namespace quorvane::updates
