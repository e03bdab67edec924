#include "core/navigation_timeout.hpp"

namespace shell::detail {

void NavigationTimeout::started(Target target, CommittedDocument shown) {
    waiting_ = target == Target::remote;
    shown_at_start_ = shown;
}

void NavigationTimeout::finished() { waiting_ = false; }

bool NavigationTimeout::awaiting_answer(CommittedDocument shown) const {
    // Another document than the one shown at the start means the navigation
    // committed: the service answered, and what is still loading is the
    // page's own business.
    return waiting_ && shown == shown_at_start_;
}

bool NavigationTimeout::expired(CommittedDocument shown) {
    const bool given_up = awaiting_answer(shown);
    waiting_ = false;
    return given_up;
}

}  // namespace shell::detail
