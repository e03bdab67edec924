// The local error page for a failed load: which failures it explains, and
// what of a hostile address reaches it.

#include "core/unreachable_page.hpp"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using shell::detail::load_failure_cause;
using shell::detail::LoadFailureCause;
using shell::detail::render_unreachable_page;
using shell::detail::unreachable_page_query;

struct CauseCase {
    int net_error;
    bool online;
    std::optional<LoadFailureCause> expected;
    const char* what;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.what; }

class FailureCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(FailureCause, IsTheOneTheUserIsToldAbout) {
    const auto& c = GetParam();
    EXPECT_EQ(load_failure_cause(c.net_error, c.online), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureCause,
    ::testing::Values(
        CauseCase{-102, true, LoadFailureCause::service, "connection refused"},
        CauseCase{-101, true, LoadFailureCause::service, "connection reset"},
        CauseCase{-118, true, LoadFailureCause::service, "connection timed out"},
        CauseCase{-7, true, LoadFailureCause::service, "timed out (accepted, never answered)"},
        CauseCase{-100, true, LoadFailureCause::service, "connection closed"},
        CauseCase{-324, true, LoadFailureCause::service, "empty response"},
        CauseCase{-21, true, LoadFailureCause::service, "network changed mid-load"},
        CauseCase{-105, true, LoadFailureCause::resolver, "name not resolved"},
        CauseCase{-137, true, LoadFailureCause::resolver, "name resolution failed"},
        CauseCase{-800, true, LoadFailureCause::resolver, "malformed resolver answer"},
        CauseCase{-202, true, LoadFailureCause::certificate, "unknown certificate authority"},
        CauseCase{-200, true, LoadFailureCause::certificate, "wrong certificate name"},
        CauseCase{-201, true, LoadFailureCause::certificate, "expired certificate"},
        CauseCase{-107, true, LoadFailureCause::certificate, "TLS protocol error"},
        CauseCase{-106, true, LoadFailureCause::offline, "internet disconnected"},
        CauseCase{-102, false, LoadFailureCause::offline, "refused while the system has no network"},
        CauseCase{-105, false, LoadFailureCause::offline, "unresolved while the system has no network"},
        CauseCase{-3, true, std::nullopt, "aborted: a navigation replaced by another"},
        CauseCase{-3, false, std::nullopt, "aborted while offline is still no network failure"},
        CauseCase{-301, true, std::nullopt, "disallowed scheme"},
        CauseCase{-302, true, std::nullopt, "unknown scheme"},
        CauseCase{-6, true, std::nullopt, "file not found"},
        CauseCase{-20, true, std::nullopt, "blocked by the client"},
        CauseCase{-310, true, std::nullopt, "too many redirects"},
        CauseCase{0, true, std::nullopt, "no error"}, CauseCase{404, true, std::nullopt, "an HTTP status"},
        CauseCase{INT_MIN, true, std::nullopt, "absurd code"},
        CauseCase{INT_MAX, true, std::nullopt, "absurd positive code"}));

constexpr const char* kTemplate = R"(<body class="cause-{{cause}}"><p class="host">{{host}}</p></body>)";

std::string page(const char* cause, const std::string& host) {
    return std::string(R"(<body class="cause-)") + cause + R"("><p class="host">)" + host + "</p></body>";
}

struct AddressCase {
    const char* what;
    std::string failed_url;
    std::string shown_host;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.what; }

class HostileAddress : public ::testing::TestWithParam<AddressCase> {};

// The page the window shows for a failure of the address: only a plain host
// ever arrives, whatever the address held.
TEST_P(HostileAddress, ReachesThePageOnlyAsAPlainHost) {
    const auto& c = GetParam();
    const std::string query = unreachable_page_query(LoadFailureCause::resolver, c.failed_url);
    EXPECT_LE(query.size(), 300u) << "the address itself travels";
    EXPECT_EQ(render_unreachable_page(kTemplate, query), page("resolver", c.shown_host));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileAddress,
    ::testing::Values(
        AddressCase{"the service page", "https://quorvane.ru/welcome?x=1#top", "quorvane.ru"},
        AddressCase{"upper case and a port", "https://QUORVANE.RU:8443/welcome", "quorvane.ru"},
        AddressCase{"plain http", "http://quorvane.ru/", "quorvane.ru"},
        AddressCase{"an IPv6 literal", "https://[::1]:8443/", "[::1]"},
        AddressCase{"a 64 KiB path", "https://quorvane.ru/" + std::string(64 * 1024, 'a'), "quorvane.ru"},
        AddressCase{"a 64 KiB host", "https://" + std::string(64 * 1024, 'a') + ".ru/", ""},
        AddressCase{"markup in the path", "https://quorvane.ru/<script>alert(1)</script>", "quorvane.ru"},
        AddressCase{"markup as the host", "https://<script>alert(1)</script>/", ""},
        AddressCase{"percent-encoded markup as the host", "https://%3Cb%3Eevil%3C%2Fb%3E.ru/", ""},
        AddressCase{"quotes in the host", "https://a\"onmouseover=alert(1).ru/", ""},
        AddressCase{"an ampersand in the host", "https://a&host=b.ru/", ""},
        AddressCase{"credentials before the host", "https://user:pass@quorvane.ru/", "quorvane.ru"},
        AddressCase{"a javascript: address", "javascript:alert(document.cookie)", ""},
        AddressCase{"a javascript: address with slashes", "javascript://quorvane.ru/%0aalert(1)", ""},
        AddressCase{"a file: address", "file:///etc/passwd", ""},
        AddressCase{"a data: address", "data:text/html,<script>alert(1)</script>", ""},
        AddressCase{"a non-ASCII host", "https://пример.рф/", ""}, AddressCase{"nothing at all", "", ""}));

struct QueryCase {
    const char* what;
    std::string query;
    const char* cause;
    std::string shown_host;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.what; }

class HostileQuery : public ::testing::TestWithParam<QueryCase> {};

// Anyone can navigate to the error page with any query.
TEST_P(HostileQuery, FillsThePageOnlyWithKnownCausesAndPlainHosts) {
    const auto& c = GetParam();
    EXPECT_EQ(render_unreachable_page(kTemplate, c.query), page(c.cause, c.shown_host));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileQuery,
    ::testing::Values(
        QueryCase{"as the window makes it", "cause=certificate&host=quorvane.ru", "certificate",
                  "quorvane.ru"},
        QueryCase{"each cause", "cause=offline", "offline", ""},
        QueryCase{"an unknown cause", "cause=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E", "service", ""},
        QueryCase{"a cause in raw markup", "cause=\"><script>alert(1)</script>", "service", ""},
        QueryCase{"encoded markup as the host", "cause=resolver&host=%3Cscript%3Ealert(1)%3C%2Fscript%3E",
                  "resolver", ""},
        QueryCase{"raw markup as the host", "host=<img src=x onerror=alert(1)>", "service", ""},
        QueryCase{"a javascript: host", "host=javascript:alert(1)", "service", ""},
        QueryCase{"a host of 254 characters", "host=" + std::string(254, 'a'), "service", ""},
        QueryCase{"a host of 253 characters", "host=" + std::string(253, 'a'), "service",
                  std::string(253, 'a')},
        QueryCase{"a 64 KiB query", "cause=resolver&host=quorvane.ru&x=" + std::string(64 * 1024, 'a'),
                  "service", ""},
        QueryCase{"a bracketed address with markup", "host=%5B%3A%3A1%5D%3Cb%3E", "service", ""},
        QueryCase{"a bracketed address", "host=%5B%3A%3A1%5D", "service", "[::1]"},
        QueryCase{"the first of two hosts", "host=first.ru&host=second.ru", "service", "first.ru"},
        QueryCase{"a placeholder as the host", "host=%7B%7Bcause%7D%7D", "service", ""},
        QueryCase{"a broken escape", "cause=resolver&host=quorvane.ru%", "resolver", ""},
        QueryCase{"nothing", "", "service", ""}));

std::string read_frontend(const char* name) {
    std::ifstream in(std::filesystem::path(QUORVANE_FRONTEND_DIR) / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page the program embeds: both placeholders are there to fill, nothing
// of them is left once filled, it has no script of its own and a section
// for every cause.
TEST(UnreachablePageSource, IsFilledCompletelyAndCarriesNoScript) {
    const std::string source = read_frontend("unreachable.html");
    ASSERT_NE(source.find("{{cause}}"), std::string::npos);
    ASSERT_NE(source.find("{{host}}"), std::string::npos);
    const std::string filled = render_unreachable_page(source, "cause=resolver&host=quorvane.ru");
    EXPECT_EQ(filled.find("{{"), std::string::npos);
    EXPECT_NE(filled.find(R"(class="cause-resolver")"), std::string::npos);
    EXPECT_NE(filled.find(R"(<p class="host">quorvane.ru</p>)"), std::string::npos);
    EXPECT_EQ(filled.find("<script"), std::string::npos);
    for (const char* cause : {"offline", "resolver", "service", "certificate"}) {
        EXPECT_NE(source.find(std::string("class=\"cause ") + cause + "\""), std::string::npos) << cause;
        EXPECT_NE(source.find(std::string(".cause-") + cause + " ." + cause), std::string::npos) << cause;
    }
    EXPECT_NE(source.find(">Повторить<"), std::string::npos);
    EXPECT_NE(source.find(">На главную<"), std::string::npos);
}

// The sentences the user reads: what the page's headings and paragraphs hold.
std::vector<std::string> sentences_of(const std::string& source) {
    std::vector<std::string> found;
    for (const std::string_view open : {"<h1>", "<p class="}) {
        for (auto at = source.find(open); at != std::string::npos; at = source.find(open, at + 1)) {
            const auto begin = source.find('>', at) + 1;
            const auto end = source.find('<', begin);
            found.push_back(source.substr(begin, end - begin));
        }
    }
    return found;
}

// A short preposition, conjunction or particle never ends a line of the
// page's sentences: each is bound to the word after it.
TEST(UnreachablePageSource, ShortWordsAreBoundToTheNextWord) {
    static constexpr std::array<std::string_view, 32> kShortWords{
        "в", "В",  "во", "к",  "К",  "ко", "с",  "С",  "со", "и",  "И",  "а",  "А",  "о",  "О",   "об",
        "у", "на", "На", "не", "Не", "ни", "по", "По", "из", "от", "до", "за", "но", "Но", "или", "для"};
    const auto sentences = sentences_of(read_frontend("unreachable.html"));
    ASSERT_GE(sentences.size(), 9u) << "a heading and a hint for each cause, the host and the retry line";
    for (const auto& sentence : sentences) {
        std::string_view rest = sentence;
        while (!rest.empty()) {
            const auto space = rest.find(' ');
            if (space == std::string_view::npos) break;
            // The word before this space, from the last space or no-break space.
            std::string_view word = rest.substr(0, space);
            if (const auto bound = word.rfind(';'); bound != std::string_view::npos)
                word = word.substr(bound + 1);
            for (const auto short_word : kShortWords) {
                EXPECT_NE(word, short_word) << "«" << short_word << "» may end a line in: " << sentence;
            }
            rest = rest.substr(space + 1);
        }
    }
}

}  // namespace
