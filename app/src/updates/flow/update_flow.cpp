#include "updates/flow/update_flow.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <shell/secure_dns.hpp>
#include <utility>

#include "updates/check/check_for_update.hpp"
#include "updates/flow/download_and_install_update.hpp"
#include "updates/flow/download_progress_window.hpp"
#include "updates/flow/progress_reporter.hpp"
#include "updates/flow/step_failure.hpp"
#include "updates/flow/update_check_state.hpp"
#include "updates/flow/update_delivery.hpp"
#include "updates/flow/update_dialogs.hpp"
#include "updates/flow/update_log.hpp"
#include "updates/flow/update_log_waits.hpp"
#include "updates/http/dns_over_https_url.hpp"

namespace quorvane::updates {

namespace {

// Frees the flag however the task leaves its body, an unexpected exception
// included, so a failure can never block every later check. The restart
// does not return, so it leaves the flag set, as the process ends anyway.
class InProgressRelease {
public:
    explicit InProgressRelease(std::atomic<bool>& in_progress) : in_progress_(in_progress) {}
    InProgressRelease(const InProgressRelease&) = delete;
    InProgressRelease& operator=(const InProgressRelease&) = delete;
    ~InProgressRelease() { in_progress_.store(false); }

private:
    std::atomic<bool>& in_progress_;
};

// Lets go of the update's stop switch however the offer ends.
class UpdateRelease {
public:
    UpdateRelease(UpdateCheckState& state, std::shared_ptr<UpdateCancellation> update)
        : state_(state), update_(std::move(update)) {}
    UpdateRelease(const UpdateRelease&) = delete;
    UpdateRelease& operator=(const UpdateRelease&) = delete;
    ~UpdateRelease() { state_.end_update(update_); }

private:
    UpdateCheckState& state_;
    std::shared_ptr<UpdateCancellation> update_;
};

CheckContext make_check_context(const shell::AppHandle& app, HttpSettings http) {
    const shell::AppConfig& config = app.config();
    CheckContext context;
    context.current_version = config.identity.version;
    context.package_name = config.identity.product_name;
    context.product_identifier = config.identity.identifier;
    // The packaging kind decides which manifest entry fits this installation.
    if (!config.bundle_type.empty()) context.bundle_type = config.bundle_type;
    context.settings = config.updater;
    context.launch_args = app.launch_args();
    context.before_exit = [app] { app.cleanup_before_exit(); };
    context.http = std::move(http);
    if (!context.http.on_wait) context.http.on_wait = log_transport_wait;
    remember_accepted_manifests(app, context);
    // Updates resolve like the pages do, so a network that blocks the
    // service host's name in plain DNS blocks neither.
    if (context.http.dns_over_https_urls.empty()) {
        for (const auto& resolver : shell::dns_over_https_templates(config)) {
            context.http.dns_over_https_urls.push_back(http::dns_over_https_url(resolver));
        }
    }
    return context;
}

void offer_and_install(const shell::AppHandle& app, const AvailableUpdate& update, const HandOffPlan& plan) {
    const std::string version = update.version;
    if (!app.show_message_and_wait(update_offer(version))) return;

    auto& state = app.state<UpdateCheckState>();
    // Null once the user has chosen to quit: nothing new may start then.
    const std::shared_ptr<UpdateCancellation> cancellation = state.begin_update();
    if (!cancellation) return;
    const UpdateRelease release(state, cancellation);

    update_log().info("downloading Quorvane update {}", version);
    AvailableUpdate download = update;
    // Pulled on the event-loop thread by the window or by quitting, asked
    // by the transfer and by every later step.
    const StopToken stop([cancellation] { return cancellation->cancelled(); });
    download.claim_hand_off = [cancellation] { return cancellation->claim_hand_off(); };

    ProgressReporter progress;
    std::optional<DownloadProgressWindow> window;
    window.emplace(app, version, [cancellation] { cancellation->cancel(CancelReason::User); });
    DownloadEvents events;
    events.on_progress = [&](std::uint64_t piece_length, std::optional<std::uint64_t> total) {
        window->add_piece(piece_length, total);
        if (const auto percentage = progress.add_piece(piece_length, total)) {
            update_log().info("downloaded update: {}%", *percentage);
        }
    };
    events.on_finished = [&] {
        update_log().info("update download finished");
        window->verifying();
    };
    events.on_position = [&](std::uint64_t held, std::optional<std::uint64_t> total) {
        progress.restart_at(held);
        window->restart_at(held, total);
    };
    events.on_retry_wait = [&](const RetryNotice& notice) { window->retrying(notice); };
    events.on_note = [](const std::string& line) { update_log().info("{}", line); };
    download.http.on_wait = [&window](const TransportWait& wait) {
        log_transport_wait(wait);
        window->waiting(wait);
    };

    // Returns only when something went wrong: a successful hand-off to the
    // installer ends the process.
    const UpdateError error = [&] {
        try {
            return download_and_install_update(download, events, stop, plan);
        } catch (...) {
            return step_failure(std::current_exception());
        }
    }();
    window.reset();
    if (error.kind == UpdateErrorKind::Cancelled || cancellation->cancelled()) {
        // A user who cancels wants nothing kept; one who quits may take the
        // download up again where it stopped.
        if (cancellation->reason() == CancelReason::User) discard_update_download(download);
        update_log().info("update download cancelled");
        return;
    }
    update_log().error("failed to install update: {}", error.display_text());
    app.show_message_and_wait(install_failure_dialog(error.display_text()));
}

}  // namespace

void start_update_check(shell::AppHandle app, bool manual) {
    start_update_check(std::move(app), manual, HttpSettings{});
}

void run_update_check(shell::AppHandle app, bool manual) {
    run_update_check(std::move(app), manual, HttpSettings{});
}

void stop_update_for_quit(const shell::AppHandle& app) {
    // A program assembled without the updater has nothing to stop.
    if (auto* state = app.runtime().states().find<UpdateCheckState>()) state->stop_for_quit();
}

void report_check_failure(const shell::AppHandle& app, bool manual, const std::string& error_text) {
    update_log().warn("failed to check for updates: {}", error_text);
    if (!manual) return;
    app.show_message_and_wait(check_failure_dialog(error_text));
}

void start_update_check(shell::AppHandle app, bool manual, HttpSettings http) {
    auto& state = app.state<UpdateCheckState>();
    bool idle = false;
    if (!state.in_progress.compare_exchange_strong(idle, true)) {
        // The event loop must not block here; what the user answers is irrelevant.
        if (manual) app.show_message(already_running_notice());
        return;
    }
    const shell::AppHandle spawner = app;
    spawner.spawn([app = std::move(app), manual, http = std::move(http)]() mutable {
        run_update_check(std::move(app), manual, std::move(http));
    });
}

void run_update_check(shell::AppHandle app, bool manual, HttpSettings http) {
    auto& state = app.state<UpdateCheckState>();
    const InProgressRelease release(state.in_progress);
    review_previous_hand_off(app);

    // A check has no cancel button: only quitting stops it, and then nobody
    // is left to be told about it.
    const StopToken stop([&state] { return state.quitting(); });
    auto outcome = [&]() -> std::expected<std::optional<AvailableUpdate>, UpdateError> {
        try {
            return check_for_update(make_check_context(app, std::move(http)), stop);
        } catch (...) {
            return std::unexpected(step_failure(std::current_exception()));
        }
    }();
    if (!outcome && outcome.error().kind == UpdateErrorKind::Cancelled) {
        update_log().info("update check stopped");
    } else if (!outcome) {
        report_check_failure(app, manual, outcome.error().display_text());
    } else if (!outcome->has_value()) {
        remove_stale_update_downloads(app.config().identity.product_name, std::nullopt);
        if (manual) app.show_message_and_wait(up_to_date_notice());
    } else if (const auto plan = prepare_offer(app, manual, **outcome)) {
        // A download kept for this version may still be resumed; the rest
        // is of no further use.
        remove_stale_update_downloads((*outcome)->package_name, (*outcome)->version);
        offer_and_install(app, **outcome, *plan);
    }
}

}  // namespace quorvane::updates
