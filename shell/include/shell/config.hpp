#pragma once

#include <shell/assets.hpp>
#include <shell/icon.hpp>
#include <shell/permissions.hpp>
#include <shell/updater_settings.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;  // names the single-instance lock and per-user folders
    std::string description;
};

struct WindowConfig {
    std::string label;
    std::string local_page;  // path within the local page origin, e.g. "index.html"
    std::string title;
    int inner_width = 800;
    int inner_height = 600;
    bool create_at_start = true;
    bool resizable = true;
    bool visible = true;
    bool focused = true;
    bool incognito = false;
    // Chromium switches for the web view; they replace the shell's defaults.
    std::vector<std::string> browser_args;
};

// The one record of all settings, built once at start-up and read-only after.
struct AppConfig {
    Identity identity;
    // How this build is packaged, fixed when it is packaged ("nsis" for the
    // Windows installer); empty when it is not known.
    std::string bundle_type;
    std::vector<WindowConfig> windows;
    UpdaterSettings updater;
    Icon default_window_icon;
    PermissionTable permissions;
    AssetTable assets;
    // After a page of a window fails to load for a network reason, the local
    // error page tries the address again after this long, doubling each time
    // up to ten times as long. Compiled in like everything else; only test
    // builds of the program shorten it.
    std::chrono::seconds unreachable_first_retry{30};
    // A page of a window whose address has not answered within this long (no
    // document committed: the connection, the handshake or the answer's
    // headers still pending) is given up and shows the local error page. Only
    // test builds shorten it.
    std::chrono::seconds navigation_timeout{40};
};

}  // namespace shell
