#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace quorvane::testing {

struct ChromiumPage {
    std::string url;
    int window_width = 800;
    int window_height = 600;
    bool reduced_motion = false;
    std::filesystem::path screenshot;  // written when not empty
    std::filesystem::path log;         // the browser's own messages go here
};

// Loads the page in Debian's Chromium in headless mode with a throw-away
// profile and returns the document as it stands after its load event. Every
// host name but 127.0.0.1 fails to resolve, so nothing leaves the machine.
std::expected<std::string, std::string> load_in_headless_chromium(const ChromiumPage& page);

}  // namespace quorvane::testing
