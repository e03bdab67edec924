// The installed program of the Windows update service's tests. Each start
// writes "<QUORVANE_CLIENT_RECORD>-<version>": the version, then each
// argument it got (read as the client reads them), NUL-terminated.
// Version 0.1.0 with QUORVANE_CLIENT_ENDPOINT set then runs a manual update
// check through the real update flow, as the tray's "check for updates"
// does:
//   QUORVANE_CLIENT_ENDPOINT  the update endpoint
//   QUORVANE_CLIENT_PUBKEY    the minisign public key (base64 text)
//   QUORVANE_CLIENT_DOH       the DNS-over-HTTPS template of the main window
//   QUORVANE_CLIENT_LOG       where the update flow's records go
//   QUORVANE_CLIENT_DIALOGS   where the dialogs shown are recorded
//   QUORVANE_CLIENT_ANSWERS   answers to the dialogs waited for, comma-separated
//                             ("accept" accepts; any other word declines)
// An accepted update ends this process inside the hand-off to the installer.
// Every start first marks itself healthy where the installer looks, as the
// client does once its window has shown its first page, so the installer
// that started it keeps it.
#include <spdlog/sinks/basic_file_sink.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <shell/platform.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "scripted_dialogs.hpp"
#include "updates/delivery/healthy_mark.hpp"
#include "updates/delivery/state_file.hpp"
#include "updates/flow/update_check_state.hpp"
#include "updates/flow/update_flow.hpp"
#include "updates/flow/update_log.hpp"

namespace {

using shell::platform::environment;

std::filesystem::path utf8_path(const std::string& text) { return std::u8string(text.begin(), text.end()); }

void record_start(const std::vector<std::string>& arguments) {
    const auto record = environment("QUORVANE_CLIENT_RECORD");
    if (!record) return;
    const auto target = utf8_path(*record + "-" CLIENT_VERSION);
    auto partial = target;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << CLIENT_VERSION << '\0';
        for (std::size_t i = 1; i < arguments.size(); ++i)
            out.write(arguments[i].c_str(), arguments[i].size() + 1);
    }
    std::filesystem::rename(partial, target);
}

// The installed program's identifier, which the installer watches; the
// update flow here runs under an identifier of its own.
void mark_healthy() {
    if (const auto folder = quorvane::updates::update_state_folder("ru.quorvane.desktop"))
        (void)quorvane::updates::write_healthy_mark(*folder, CLIENT_VERSION);
}

std::vector<std::string> comma_separated(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

shell::AppConfig client_config(const std::string& endpoint) {
    shell::AppConfig config;
    config.identity = {.product_name = "Quorvane",
                       .version = CLIENT_VERSION,
                       .identifier = "org.quorvane.desktop",
                       .description = "Quorvane"};
    config.bundle_type = "nsis";
    config.updater.endpoints = {endpoint};
    config.updater.pubkey = environment("QUORVANE_CLIENT_PUBKEY").value_or("");
    if (const auto resolver = environment("QUORVANE_CLIENT_DOH")) {
        shell::WindowConfig main_window;
        main_window.label = "main";
        main_window.browser_args = {"--dns-over-https-templates=" + *resolver};
        config.windows.push_back(main_window);
    }
    return config;
}

int run_manual_check(const std::string& endpoint, const std::vector<std::string>& arguments) {
    using namespace quorvane;
    if (const auto log = environment("QUORVANE_CLIENT_LOG")) {
        auto& logger = updates::update_log();
        logger.sinks().push_back(
            std::make_shared<spdlog::sinks::basic_file_sink_mt>(utf8_path(*log).string()));
        logger.set_level(spdlog::level::info);
        logger.flush_on(spdlog::level::info);
    }
    std::optional<std::filesystem::path> dialogs;
    if (const auto path = environment("QUORVANE_CLIENT_DIALOGS")) dialogs = utf8_path(*path);
    auto runtime = std::make_shared<wine_tests::ScriptedDialogs>(
        client_config(endpoint), arguments, dialogs,
        comma_separated(environment("QUORVANE_CLIENT_ANSWERS").value_or("")));
    runtime->managed_states().insert(std::make_shared<updates::UpdateCheckState>());
    updates::run_update_check(shell::AppHandle(runtime), true);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = shell::platform::program_arguments(argc, argv);
    record_start(arguments);
    mark_healthy();
    if (std::string_view(CLIENT_VERSION) != "0.1.0") return 0;
    if (const auto endpoint = environment("QUORVANE_CLIENT_ENDPOINT"))
        return run_manual_check(*endpoint, arguments);
    return 0;
}
