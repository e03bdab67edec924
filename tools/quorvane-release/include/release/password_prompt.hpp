#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quorvane::release {

enum class PasswordUse { Existing, New };

// From a terminal: prompts on standard error without echo, and asks twice
// for a new password. Otherwise: the first line of standard input, so that
// scripts can pipe the password in as they do for minisign.
std::expected<std::string, std::string> read_password(PasswordUse use);

}  // namespace quorvane::release
