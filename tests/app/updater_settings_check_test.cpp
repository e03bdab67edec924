// Start-up judges the update endpoints with the same parser as the check.
#include "lib/updater_settings_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UpdaterSettingsCheck, ReadsEndpointsAsTheUpdateCheckDoes) {
    const std::string refusal = "The configured updater endpoint must use a secure protocol like `https`.";
    struct Case {
        std::string endpoint;
        bool insecure_allowed;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"https://quorvane.ru/downloads/desktop/latest.json", false, true},
        {"HTTPS://quorvane.ru/downloads/desktop/latest.json", false, true},
        {"HtTpS://quorvane.ru/latest.json", false, true},
        {"http://quorvane.ru/latest.json", false, false},
        {"https:relative", false, false},
        {"file:///etc/passwd", false, false},
        {"http://quorvane.ru/latest.json", true, true},
    };
    for (const Case& c : cases) {
        shell::UpdaterSettings settings;
        settings.endpoints = {c.endpoint};
        settings.dangerous_insecure_transport_protocol = c.insecure_allowed;
        auto result = quorvane::check_updater_settings(settings);
        EXPECT_EQ(result.has_value(), c.accepted) << c.endpoint;
        if (!result) {
            EXPECT_EQ(result.error().message, refusal) << c.endpoint;
        }
    }
}

}  // namespace
