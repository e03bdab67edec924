#pragma once

// Brotli-compresses test contents the way the build compresses assets.

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvane::testing {

std::vector<std::uint8_t> brotli_compress(std::string_view data);

}  // namespace quorvane::testing
