#pragma once

#include "updates/update_types.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace quorvane::updates {

// Checks a package against the base64 text of its minisign signature file
// and the base64 text of the trusted public key file. Touches nothing but
// memory, so a failure leaves no trace.
std::expected<void, UpdateError> verify_update_signature(std::span<const std::uint8_t> package,
                                                         std::string_view signature_base64,
                                                         std::string_view pubkey_base64);

// The text for a key or signature whose decoded bytes are not UTF-8.
std::string undecodable_signature_text(std::string_view base64_text);

}  // namespace quorvane::updates
