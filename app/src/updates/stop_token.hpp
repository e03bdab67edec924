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

// What every step returns once it has stopped for a token.
inline UpdateError stopped_error() {
    return UpdateError{UpdateErrorKind::Cancelled, "update download cancelled"};
}

}  // namespace quorvane::updates
