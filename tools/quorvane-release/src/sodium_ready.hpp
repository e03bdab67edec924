#pragma once

namespace quorvane::release {

// libsodium must be initialised once before its random source and its
// optimised primitives are used; repeated calls are cheap and thread-safe.
void require_sodium();

}  // namespace quorvane::release
