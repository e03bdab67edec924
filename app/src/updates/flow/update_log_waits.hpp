#pragma once

// The update log's records of a request's waits: a resolver that gave no
// address, and any lookup or connection that lasts longer than a couple of
// seconds, written while it lasts, naming the resolver and the host. Quick
// lookups and connections leave no record.

#include "updates/update_types.hpp"

namespace quorvane::updates {

void log_transport_wait(const TransportWait& wait);

}  // namespace quorvane::updates
