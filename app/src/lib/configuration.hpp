#pragma once

#include <shell/config.hpp>
#include <shell/error.hpp>

namespace quorvane {

// The compiled-in configuration. Fails only when the permission table does
// not parse.
shell::Result<shell::AppConfig> build_configuration();

}  // namespace quorvane
