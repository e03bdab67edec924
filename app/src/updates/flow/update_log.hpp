#pragma once

#include <spdlog/logger.h>

#include <memory>

namespace quorvane::updates {

// The name under which the update flow's records appear.
inline constexpr const char* update_log_target = "app_lib::updates";

// The update flow's logger, created once on first use and registered with
// spdlog under its target name. It starts with no sinks and the level off:
// the program sets up no log output, so records cost next to nothing. Whoever
// wants them attaches a sink and raises the level.
spdlog::logger& update_log();

}  // namespace quorvane::updates
