#include "updates/flow/update_log.hpp"

#include <spdlog/spdlog.h>

namespace quorvane::updates {

namespace {

std::shared_ptr<spdlog::logger> make_update_log() {
    // A log set-up that registered this name before us has already chosen
    // where the records go; keep its choice.
    if (auto configured = spdlog::get(update_log_target)) return configured;
    auto logger = std::make_shared<spdlog::logger>(update_log_target);
    logger->set_level(spdlog::level::off);
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace

spdlog::logger& update_log() {
    static const std::shared_ptr<spdlog::logger> logger = make_update_log();
    return *logger;
}

}  // namespace quorvane::updates
