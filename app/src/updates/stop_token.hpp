#pragma once

#include <functional>
#include <utility>

#include "updates/update_types.hpp"

namespace quorvane::updates {

// Handed by the flow to each step of an update, which asks it between its
// parts and while it waits: true once the user cancelled or the program is
// quitting. A default token never stops.
class StopToken {
public:
    StopToken() = default;
    explicit StopToken(std::function<bool()> asked) : asked_(std::move(asked)) {}

    bool stop_requested() const { return asked_ && asked_(); }
    // The same question in the form a transfer asks it while it runs.
    const std::function<bool()>& as_function() const { return asked_; }

private:
    std::function<bool()> asked_;
};

// What the download and the install return once they have stopped for a
// token.
inline UpdateError stopped_error() {
    return UpdateError{UpdateErrorKind::Cancelled, "update download cancelled"};
}

// What the check returns once it has stopped for a token: only quitting
// stops it, and nobody cancels a download that has not been offered.
inline UpdateError stopped_check_error() {
    return UpdateError{UpdateErrorKind::Cancelled, "update check stopped"};
}

}  // namespace quorvane::updates
