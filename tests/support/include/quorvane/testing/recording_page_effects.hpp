#pragma once

// Stands in for the toolkit behind the page operations: "decodes" bytes
// that start with 'P' into a 2 × 2 picture and 'B' into a 1024 × 1024 one,
// refuses anything else as not an image, and records the trays shown and
// the menus popped up. Header-only and free of any test framework, so that
// the fuzz targets take it too.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/page_ui.hpp"

namespace quorvane::testing {

class RecordingPageEffects : public shell::PageUiEffects {
public:
    shell::Result<shell::Icon> decode_image(std::span<const std::uint8_t> bytes,
                                            const shell::ImageLimits&) override {
        if (!bytes.empty() && bytes[0] == 'B')
            return shell::Icon{1024, 1024, std::vector<std::uint8_t>(1024u * 1024u * 4u, 0x40)};
        if (bytes.empty() || bytes[0] != 'P')
            return shell::fail("the bytes are not a PNG, ICO or JPEG image");
        return shell::Icon{2, 2, std::vector<std::uint8_t>(16, bytes.size() & 0xff)};
    }
    shell::Result<> show_tray(const shell::TrayModel& tray) override {
        shown[tray.rid] = tray;
        return {};
    }
    void remove_tray(const shell::TrayModel& tray) override { shown.erase(tray.rid); }
    shell::Result<> popup_menu(const shell::PageDocument& page, const std::shared_ptr<shell::MenuNode>& menu,
                               std::optional<Point>) override {
        popups.push_back(page.window + ":" + std::to_string(menu->rid));
        last_popup = menu;
        return {};
    }

    std::map<shell::ResourceId, shell::TrayModel> shown;
    std::vector<std::string> popups;
    std::shared_ptr<shell::MenuNode> last_popup;  // the menu as the toolkit got it
};

}  // namespace quorvane::testing
