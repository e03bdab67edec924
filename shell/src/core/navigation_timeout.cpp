#include "core/navigation_timeout.hpp"

namespace shell::detail {

void NavigationTimeout::started(Target target, CommittedDocument shown) {
    waiting_ = target == Target::remote;
    shown_at_start_ = shown;
}

void NavigationTimeout::finished() { waiting_ = false; }

bool NavigationTimeout::expired(CommittedDocument shown) {
    if (!waiting_) return false;
    waiting_ = false;
    // Another document than the one shown at the start means the navigation
    // committed: the service answered, and what is still loading is the
    // page's own business.
    return shown == shown_at_start_;
}

}  // namespace shell::detail
