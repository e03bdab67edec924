/*
 * Turns the transport's wait notices into log records, with the kind deciding between none, a
 * warning and plain information. It serves as the default on_wait handler for checks, and the
 * download's handler calls it before updating the window.
 */
#include "updates/flow/update_log_waits.hpp"

#include "updates/flow/update_log.hpp"

namespace quorvane::updates {

void log_transport_wait(const TransportWait& wait) {
    switch (wait.kind) {
        case TransportWait::Kind::LookingUp:
        case TransportWait::Kind::Connecting:
            return;
        case TransportWait::Kind::ResolverFailed:
            update_log().warn("the resolver {} gave no address for {} ({})", wait.resolver, wait.host,
                              wait.reason);
            return;
        case TransportWait::Kind::NoResolver:
            update_log().warn("no resolver gave the address of {}", wait.host);
            return;
        case TransportWait::Kind::StillWaiting:
            // No resolver means the connection is what lasts, and the reason then names its stage,
            // such as "TLS handshake".
            if (wait.resolver.empty())
                update_log().info("still waiting for {}: {}", wait.host, wait.reason);
            else
                update_log().info("still waiting for the resolver {} to give the address of {}",
                                  wait.resolver, wait.host);
            return;
    }
}

}  // namespace quorvane::updates
