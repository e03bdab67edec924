/*
 * Runs sodium_init and throws on a negative result; 0 and 1 (already initialised) both pass.
 */
#include "sodium_ready.hpp"

#include <sodium.h>

#include <stdexcept>

namespace quorvane::release {

void require_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

}  // namespace quorvane::release
