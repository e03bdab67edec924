/*
 * Attaches a rotating file to the update flow's logger. A record goes from the logger to
 * RedactingSink, which cleans the text and passes it to the rotating sink, and that one formats
 * and writes it. write_update_log_to is meant for one call at start-up: a second would add a
 * second sink and double every record, and spdlog does not guard its sink list against threads
 * that are logging meanwhile.
 */
#include "updates/flow/update_log_file.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <shell/platform.hpp>

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "updates/flow/log_redaction.hpp"
#include "updates/flow/update_log.hpp"

namespace quorvane::updates {
namespace {

// Hands every record on with its addresses redacted, on one line.
class RedactingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RedactingSink(std::shared_ptr<spdlog::sinks::sink> target) : target_(std::move(target)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        const std::string text =
            on_one_line(redact_addresses(std::string_view(message.payload.data(), message.payload.size())));
        // The copy keeps time, level and logger name. Its payload is merely a view of text, which
        // therefore has to live until the target's log call returns.
        spdlog::details::log_msg redacted = message;
        redacted.payload = text;
        target_->log(redacted);
    }
    void flush_() override { target_->flush(); }
    // Pattern and formatter go to the target because it does the formatting; the ones held by the
    // base class would have no effect on the file.
    void set_pattern_(const std::string& pattern) override { target_->set_pattern(pattern); }
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override {
        target_->set_formatter(std::move(formatter));
    }

private:
    std::shared_ptr<spdlog::sinks::sink> target_;
};

}  // namespace

std::filesystem::path update_log_file_in(const std::filesystem::path& data_folder) {
    return data_folder / "logs" / "quorvane-updates.log";
}

std::expected<void, std::string> write_update_log_to(const std::filesystem::path& file,
                                                     std::string_view program_version) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return std::unexpected("cannot create " + file.parent_path().string() + ": " + error.message());
    // Replacing the permissions, not adding to them, also takes group and other access from a
    // folder that already existed.
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    try {
        // The log stays open for the process's life: no program the client
        // starts may inherit it.
        spdlog::file_event_handlers handlers;
        // spdlog runs this after every opening, so the new file that follows a rotation is covered
        // as well as the first.
        handlers.after_open = [](const spdlog::filename_t&, std::FILE* opened) {
            shell::platform::keep_from_started_programs(opened);
        };
        // The false means no rotation on opening: a restart goes on in the current file. With
        // three old files of 1 MiB each, the folder holds about 4 MiB at most.
        auto rotating = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            file.string(), update_log_file_bytes, update_log_old_files, false, handlers);
        auto sink = std::make_shared<RedactingSink>(std::move(rotating));
        // The version is plain text inside the pattern: versions hold no '%'.
        sink->set_pattern("%Y-%m-%d %H:%M:%S.%e %z Quorvane " + std::string(program_version) +
                          " [%l] [%n] %v");
        spdlog::logger& log = update_log();
        // Reached only once the file is open and the pattern set, so a failure above leaves the
        // logger as it was.
        log.sinks().push_back(std::move(sink));
        log.set_level(spdlog::level::info);
        // Flushing at the lowest level written puts each record in the file at once, even if the
        // process then ends abruptly.
        log.flush_on(spdlog::level::info);
    } catch (const spdlog::spdlog_ex& e) {
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

}  // namespace quorvane::updates
