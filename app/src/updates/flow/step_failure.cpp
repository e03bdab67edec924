/*
 * Rethrows a captured exception to sort it by type, and returns an Internal error with its text
 * where it has one. The pointer must not be null.
 */
#include "updates/flow/step_failure.hpp"

#include <new>
#include <string>

namespace quorvane::updates {

UpdateError step_failure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return UpdateError{UpdateErrorKind::Internal, "out of memory"};
    } catch (const std::exception& e) {
        return UpdateError{UpdateErrorKind::Internal, std::string("unexpected failure: ") + e.what()};
    } catch (...) {
        return UpdateError{UpdateErrorKind::Internal, "unexpected failure"};
    }
}

}  // namespace quorvane::updates
