/*
 * Holds three independent groups of checks around the update request: which endpoints
 * validate_updater_settings accepts, how an HttpError is worded, and when with_default_header adds
 * its header. Each calls one function with literal values and compares the whole result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updates/check/check_for_update.hpp"
#include "updates/http/http_client.hpp"
#include "updates/http/http_error.hpp"

namespace quorvane::updates {
namespace {

TEST(ValidateUpdaterSettings, OnlyHttpsUnlessInsecureTransportIsAllowed) {
    const std::string refusal = "The configured updater endpoint must use a secure protocol like `https`.";
    struct Case {
        std::vector<std::string> endpoints;
        bool insecure_allowed;
        bool accepted;
    };
    const std::vector<Case> cases{
        {{"https://quorvane.ru/downloads/desktop/latest.json"}, false, true},
        {{"HTTPS://quorvane.ru/latest.json"}, false, true},
        {{"HtTpS://quorvane.ru/latest.json"}, false, true},
        {{}, false, true},
        {{"http://quorvane.ru/latest.json"}, false, false},
        {{"https://a.test/x", "http://b.test/y"}, false, false},
        {{"httpss://a.test/x"}, false, false},
        {{"/latest.json"}, false, false},
        {{"https:relative"}, false, false},
        {{"file:///etc/passwd"}, false, false},
        {{"http://quorvane.ru/latest.json"}, true, true},
    };
    for (const Case& c : cases) {
        shell::UpdaterSettings settings;
        settings.endpoints = c.endpoints;
        settings.dangerous_insecure_transport_protocol = c.insecure_allowed;
        auto result = validate_updater_settings(settings);
        // Calling back() on an empty vector is undefined, and one row has no endpoints, hence the
        // check before it.
        EXPECT_EQ(result.has_value(), c.accepted) << (c.endpoints.empty() ? "" : c.endpoints.back());
        if (!result) {
            EXPECT_EQ(result.error().kind, UpdateErrorKind::InsecureEndpoint);
            EXPECT_EQ(result.error().text, refusal);
        }
    }
}

TEST(HttpErrorText, NamesTheFailureAndTheUrl) {
    using http::HttpError;
    using http::HttpErrorKind;
    // The third member is a detail such as "refused", which the display text leaves out. An error
    // without a URL, like the Builder row, loses the whole "for url" part as well.
    const std::vector<std::pair<HttpError, std::string>> cases{
        {{HttpErrorKind::Request, "https://u.test/x", "refused"},
         "error sending request for url (https://u.test/x)"},
        {{HttpErrorKind::Redirect, "https://u.test/y", ""},
         "error following redirect for url (https://u.test/y)"},
        {{HttpErrorKind::Body, "https://u.test/z", ""},
         "request or response body error for url (https://u.test/z)"},
        {{HttpErrorKind::Decode, "https://u.test/j", ""},
         "error decoding response body for url (https://u.test/j)"},
        {{HttpErrorKind::Builder, std::nullopt, "no handle"}, "builder error"},
        {{HttpErrorKind::TooLarge, "https://u.test/big", "over 4 MiB"},
         "response body too large for url (https://u.test/big)"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.display_text(), text);
}

// Names match without regard to case, so an existing "accept" stops "Accept" from being added, and
// the caller's own value and header order stay as they were.
TEST(DefaultHeader, AddsOnlyWhenNoHeaderOfThatNameExists) {
    Headers none = http::with_default_header({}, "Accept", "application/json");
    EXPECT_EQ(none, (Headers{{"Accept", "application/json"}}));
    Headers own =
        http::with_default_header({{"accept", "text/plain"}, {"X-A", "1"}}, "Accept", "application/json");
    EXPECT_EQ(own, (Headers{{"accept", "text/plain"}, {"X-A", "1"}}));
}

}  // namespace
}  // namespace quorvane::updates
