#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "release/key_pair.hpp"

namespace quorvane::release {

// The text of a minisign public key file: an untrusted comment naming the
// key id, then base64 of "Ed" || key id || public key, each line ending in LF.
std::string public_key_file_text(const PublicKey& key);

// What the build setting takes: the public key file's text in base64
// without line breaks.
std::string public_key_setting_text(const PublicKey& key);

// Accepts either a minisign public key file or the base64 text of one, as
// the maker might have either at hand, and returns the base64 text that the
// client's verifier takes.
std::expected<std::string, std::string> public_key_setting_from_file_text(std::string_view content);

}  // namespace quorvane::release
