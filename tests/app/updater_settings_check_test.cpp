// Start-up judges the update endpoints with the same rule as the check; the
// rule's own table is with the check's tests.
#include "lib/updater_settings_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updates/check/check_for_update.hpp"

namespace {

TEST(UpdaterSettingsCheck, AnswersAsTheUpdateCheckDoes) {
    struct Case {
        std::string endpoint;
        bool insecure_allowed;
    };
    // The plain http address appears twice and differs only in the permission flag, so both
    // functions are seen to react to the flag. The mixed-case scheme and the address without
    // slashes test how each of them reads the scheme.
    const std::vector<Case> cases{
        {"https://quorvane.ru/downloads/desktop/latest.json", false},
        {"HtTpS://quorvane.ru/latest.json", false},
        {"http://quorvane.ru/latest.json", false},
        {"https:relative", false},
        {"http://quorvane.ru/latest.json", true},
    };
    int refused = 0;
    for (const Case& c : cases) {
        shell::UpdaterSettings settings;
        settings.endpoints = {c.endpoint};
        settings.dangerous_insecure_transport_protocol = c.insecure_allowed;
        const auto at_start_up = quorvane::check_updater_settings(settings);
        const auto in_the_check = quorvane::updates::validate_updater_settings(settings);
        // Stopping here on a disagreement keeps the next lines from reading an error that one side
        // does not have.
        ASSERT_EQ(at_start_up.has_value(), in_the_check.has_value()) << c.endpoint;
        if (!at_start_up) {
            ++refused;
            EXPECT_EQ(at_start_up.error().message, in_the_check.error().text) << c.endpoint;
        }
    }
    // Two functions that accepted everything would agree on every case; the fixed count rules that
    // out.
    EXPECT_EQ(refused, 2) << "the cases must cover both answers";
}

}  // namespace
