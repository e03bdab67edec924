#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quorvane::testing {

// One frame of the harness page: a path of the local origin shown at a fixed
// viewport size. "page" frames get the full set of measurements, "svg"
// frames are read as SVG documents, "document" frames only as documents.
struct HarnessFrame {
    std::string id;
    std::string path;
    int width = 0;
    int height = 0;
    std::string kind = "page";
    bool style_probes = false;
};

struct HarnessRun {
    std::vector<HarnessFrame> frames;
    // [{selector, pseudo, property}]: computed values read in frames with style_probes.
    nlohmann::json style_probes = nlohmann::json::array();
    // [{selector, property}]: interaction-state rules, resolved on a copy of the element.
    nlohmann::json state_probes = nlohmann::json::array();
    bool reduced_motion = false;
    std::string screenshot_name;  // PNG written under the test's output folder
};

// Serves the asset table the build made from the page sources on a local
// origin, shows the frames side by side in headless Chromium and returns
// what the measuring script found.
std::expected<nlohmann::json, std::string> run_splash_harness(const HarnessRun& run);

}  // namespace quorvane::testing
