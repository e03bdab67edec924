#pragma once

#include <cstdint>
#include <shell/error.hpp>
#include <span>
#include <string>

namespace shell::detail {

// Decodes one complete Brotli stream. A stream that ends early, carries
// bytes after its end or is malformed is an error, never a partial body.
Result<std::string> brotli_decode(std::span<const std::uint8_t> compressed);

}  // namespace shell::detail
