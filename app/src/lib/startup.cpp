#include "lib/startup.hpp"

#include <cstdio>
#include <shell/builder.hpp>
#include <shell/user_data.hpp>

#include "lib/configuration.hpp"
#include "lib/external_links.hpp"
#include "lib/tray_menu.hpp"
#include "lib/updater_settings_check.hpp"
#include "lib/window_lifecycle.hpp"
#include "updates/flow/update_check_state.hpp"
#include "updates/flow/update_flow.hpp"
#include "updates/flow/update_log_file.hpp"

namespace quorvane {
namespace {

// The update records go to a file in the per-user data folder, for the user
// to send when an update goes wrong; without it the program runs all the same.
void write_update_records_to_file(const shell::AppHandle& app) {
    const auto& identity = app.config().identity;
    auto folder = shell::user_data_dir(identity.identifier);
    if (!folder) return;
    auto logging = updates::write_update_log_to(updates::update_log_file_in(*folder), identity.version);
    if (!logging) std::fprintf(stderr, "quorvane: no update log: %s\n", logging.error().c_str());
}

// Runs once the event loop is ready and the main window exists: the tray
// first, so the user can reach the window while the automatic check runs.
shell::Result<> set_up_application(const shell::AppHandle& app) {
    if (auto built = build_tray_menu(app); !built) return built;
    write_update_records_to_file(app);
    updates::start_update_check(app, false);
    return {};
}

int fatal(const std::string& what) {
    // A windowed program: nobody sees this, but a terminal or a log might.
    std::fprintf(stderr, "quorvane: %s\n", what.c_str());
    // Returned so that a caller can report and leave in one statement.
    return 1;
}

}  // namespace

shell::Builder assemble_application() {
    shell::Builder builder;
    builder.service(shell::single_instance_service(on_second_launch))
        .service(shell::dialog_service())
        .service(shell::update_service(check_updater_settings))
        .manage(std::make_shared<updates::UpdateCheckState>())
        .service(shell::open_service())
        .service(shell::store_service())
        .command_handler(handle_command)
        .on_page_load(on_page_load)
        .document_script(external_link_hook_script())
        .setup(set_up_application)
        .on_window_event(on_window_event);
    return builder;
}

int run_application(int argc, char** argv) {
    shell::Builder builder = assemble_application();
    auto config = build_configuration();
    // A bad configuration ends start-up before anything runs.
    if (!config) return fatal("building the configuration failed: " + config.error().message);
    // Running consumes the builder, which must not be used afterwards. A successful result holds
    // the exit code.
    auto ran = std::move(builder).run(std::move(*config), argc, argv);
    if (!ran) return fatal("error while running application: " + ran.error().message);
    return *ran;
}

}  // namespace quorvane
