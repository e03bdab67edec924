#pragma once

#ifdef _WIN32

#include <expected>
#include <filesystem>
#include <string>

namespace shell::platform {

// The user's random instance key, 32 lower-case hexadecimal digits, kept in
// `file`. Made once, on first use, by whichever start gets there first; the
// file is readable and writable by the user `user_sid` (a security
// identifier in text form) alone.
std::expected<std::string, std::string> instance_key(const std::filesystem::path& file,
                                                     const std::string& user_sid);

}  // namespace shell::platform

#endif
