#include "lib/startup.hpp"

#include "lib/configuration.hpp"
#include "lib/external_links.hpp"
#include "lib/healthy_start.hpp"
#include "lib/tray_menu.hpp"
#include "lib/updater_settings_check.hpp"
#include "lib/window_lifecycle.hpp"
#include "updates/flow/update_check_state.hpp"

#include <shell/builder.hpp>

#include <cstdio>

namespace quorvane {
namespace {

int fatal(const std::string& what) {
    // A windowed program: nobody sees this, but a terminal or a log might.
    std::fprintf(stderr, "quorvane: %s\n", what.c_str());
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
        .on_first_paint(mark_start_healthy)
        .document_script(external_link_hook_script())
        .setup(set_up_tray_and_updates)
        .on_window_event(on_window_event);
    return builder;
}

int run_application(int argc, char** argv) {
    shell::Builder builder = assemble_application();
    auto config = build_configuration();
    if (!config) return fatal("building the configuration failed: " + config.error().message);
    auto ran = std::move(builder).run(std::move(*config), argc, argv);
    if (!ran) return fatal("error while running application: " + ran.error().message);
    return *ran;
}

}  // namespace quorvane
