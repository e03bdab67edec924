#pragma once

#include <shell/error.hpp>

#include <string>

namespace shell::qt {

// Opens an address with the system's default handler: success when the
// system accepted it, otherwise the system's error text.
Result<> open_with_system(const std::string& address);

}  // namespace shell::qt
