#pragma once

// An exception that escapes a step of the update (memory exhausted while a
// package grows, a fault inside a library) is turned into that step's
// UpdateError, so the user is told and the record is written exactly as
// for any other failure of the step, never silently dropped.

#include <exception>

#include "updates/update_types.hpp"

namespace quorvane::updates {

UpdateError step_failure(std::exception_ptr failure);

}  // namespace quorvane::updates
