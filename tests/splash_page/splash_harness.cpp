/*
 * Serves the built splash assets from a local server, together with a generated page that holds
 * one iframe per requested frame and a measuring script. Headless Chromium loads that page in a
 * window sized to hold the frames, and the report the script leaves in the document is cut out of
 * the returned text and parsed. Errors from the browser, the script or the report's format all
 * come back as the unexpected value.
 */
#include "splash_harness.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <quorvane/testing/local_server.hpp>
#include <shell/assets.hpp>

#include "headless_chromium.hpp"

namespace quorvane::testing {

std::vector<shell::AssetEntry> built_splash_assets();

namespace {

// Used for the page's padding and gap and again for the window height, so the two calculations
// agree.
constexpr int kGap = 8;
constexpr int kHarnessWidth = 1700;
// The headless window's own frame takes some of its height from the page.
constexpr int kWindowFrameSlack = 160;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each id appears both on its iframe and in the JSON configuration, which ties a frame to its
// settings. The script element comes last, when the frames and the configuration are already in
// the document.
std::string harness_page(const HarnessRun& run) {
    nlohmann::json frames = nlohmann::json::array();
    std::string iframes;
    for (const auto& frame : run.frames) {
        frames.push_back({{"id", frame.id}, {"kind", frame.kind}, {"probes", frame.style_probes}});
        iframes += "<iframe id=\"" + frame.id + "\" src=\"" + frame.path + "\" width=\"" +
                   std::to_string(frame.width) + "\" height=\"" + std::to_string(frame.height) +
                   "\"></iframe>\n";
    }
    const nlohmann::json config{
        {"frames", frames}, {"probes", run.style_probes}, {"states", run.state_probes}};
    // "</" cannot appear inside the JSON script block.
    std::string config_text = config.dump();
    // The HTML parser would end the block at "</script>" even inside a JSON string. It becomes
    // "<\/script>", which JSON reads as the same text.
    for (auto at = config_text.find("</"); at != std::string::npos; at = config_text.find("</", at)) {
        config_text.replace(at, 2, "<\\/");
    }
    return "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
           "body{margin:0;padding:" +
           std::to_string(kGap) + "px;gap:" + std::to_string(kGap) +
           "px;display:flex;flex-wrap:wrap;align-items:flex-start;background:#777}"
           "iframe{border:0;flex:none}"
           "</style></head><body>\n" +
           iframes + "<script type=\"application/json\" id=\"harness-config\">" + config_text +
           "</script>\n"
           "<script src=\"/__harness/measure_frames.js\"></script>\n</body></html>\n";
}

// "%7B" becomes "{": two hex digits are read and three characters consumed, the last by the loop's
// own step. A '%' with fewer than two characters after it is copied as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Takes the text between the end of the marked tag and the next '<'. That holds only while the
// report contains no bare '<', so it travels percent-encoded.
std::expected<nlohmann::json, std::string> report_from_dom(const std::string& dom) {
    const std::string marker = "id=\"harness-report\"";
    const auto at = dom.find(marker);
    if (at == std::string::npos) {
        return std::unexpected("the harness left no report; the page did not finish loading");
    }
    const auto start = dom.find('>', at);
    const auto end = dom.find('<', start);
    if (start == std::string::npos || end == std::string::npos) {
        return std::unexpected(std::string("the harness report is cut short"));
    }
    // With exceptions turned off, bad JSON gives a discarded value, which is checked next.
    auto report = nlohmann::json::parse(
        percent_decode(std::string_view(dom).substr(start + 1, end - start - 1)), nullptr, false);
    if (report.is_discarded()) {
        return std::unexpected(std::string("the harness report is not JSON"));
    }
    if (report.contains("error")) {
        return std::unexpected("the measuring script failed: " + report["error"].get<std::string>());
    }
    return report;
}

}  // namespace

std::expected<nlohmann::json, std::string> run_splash_harness(const HarnessRun& run) {
    // Declared before the server and so destroyed after it, since the handler keeps a reference to
    // the table.
    const shell::AssetTable table(built_splash_assets());
    LocalServer server;
    server.handle_unmatched([&table](const httplib::Request& request, httplib::Response& response) {
        auto asset = table.serve(request.path);
        if (!asset) {
            response.status = 404;
            return;
        }
        response.set_content(asset->body, asset->mime_type);
    });
    // The page shares its origin with the frames; browsers let a script read into a frame only
    // then.
    server.serve_bytes("/__harness/page.html", harness_page(run), "text/html");
    server.serve_bytes("/__harness/measure_frames.js", read_text(QUORVANE_SPLASH_MEASURE_SCRIPT),
                       "text/javascript");

    // Frames wrap into rows the way the harness's flex layout wraps them.
    int height = kGap;
    int row_width = kGap;
    int row_height = 0;
    for (const auto& frame : run.frames) {
        // Two frames 800 wide bring row_width from 8 to 816 and then 1624. A third would need
        // 2432, more than 1700, so it starts a new row. The first frame of a row is exempt, so an
        // overly wide one adds no empty row.
        if (row_height > 0 && row_width + frame.width + kGap > kHarnessWidth) {
            height += row_height + kGap;
            row_width = kGap;
            row_height = 0;
        }
        row_width += frame.width + kGap;
        row_height = std::max(row_height, frame.height);
    }
    // The loop adds a row's height only when the next row begins, so the last row is added here.
    height += row_height + kGap;
    const std::filesystem::path output_dir = QUORVANE_SPLASH_OUTPUT_DIR;
    std::filesystem::create_directories(output_dir);

    ChromiumPage page;
    page.url = server.url("/__harness/page.html");
    page.window_width = kHarnessWidth;
    page.window_height = height + kWindowFrameSlack;
    page.reduced_motion = run.reduced_motion;
    if (!run.screenshot_name.empty()) {
        page.screenshot = output_dir / run.screenshot_name;
    }
    // A log name for each motion setting keeps one run from overwriting the other's messages.
    page.log =
        output_dir / ((run.reduced_motion ? "chromium-reduced-motion" : "chromium") + std::string(".log"));

    auto dom = load_in_headless_chromium(page);
    if (!dom) {
        return std::unexpected(dom.error());
    }
    return report_from_dom(*dom);
}

}  // namespace quorvane::testing
