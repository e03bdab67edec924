/*
 * Leaves the mark that says this version started, written by a spawned task into the folder that
 * belongs to the program's identifier.
 */
#include "lib/healthy_start.hpp"

#include "lib/main_window.hpp"
#include "updates/delivery/healthy_mark.hpp"
#include "updates/delivery/state_file.hpp"
#include "updates/flow/update_log.hpp"

namespace quorvane {

void mark_start_healthy(const shell::Webview& webview) {
    if (webview.label() != kMainWindow) return;
    const shell::AppHandle app = webview.app();
    // The identity is copied into the task, which may still be running after the webview and the
    // handle here are gone.
    app.spawn([identity = app.config().identity] {
        const auto folder = updates::update_state_folder(identity.identifier);
        if (!folder) return;
        if (auto marked = updates::write_healthy_mark(*folder, identity.version); !marked)
            updates::update_log().warn("cannot mark this start of Quorvane {} healthy: {}", identity.version,
                                       marked.error());
    });
}

}  // namespace quorvane
