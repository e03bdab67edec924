#include "table_file.hpp"

#include <shell/permissions.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using shell::CallOrigin;
using shell::PermissionTable;

// Pages a call can come from, and whether the table's grants reach them.
struct Page {
    const char* what;
    CallOrigin origin;
    bool granted_site;
};

void PrintTo(const Page& page, std::ostream* out) { *out << page.what << " (" << page.origin.url << ")"; }

const std::vector<Page>& pages() {
    static const std::vector<Page> list = {
        {"splash page", {"main", "main", "qrc://localhost/index.html", true}, true},
        {"splash page in another window", {"second", "second", "qrc://localhost/index.html", true}, true},
        {"splash page, no labels", {"", "", "qrc://localhost/", true}, true},
        {"service root", {"main", "main", "https://quorvane.test/", false}, true},
        {"service without path", {"main", "main", "https://quorvane.test", false}, true},
        {"service welcome", {"main", "main", "https://quorvane.test/welcome", false}, true},
        {"service deep path", {"main", "main", "https://quorvane.test/course/12/lesson/3", false}, true},
        {"service with query",
         {"main", "main", "https://quorvane.test/search?q=aspirin&page=2", false},
         true},
        {"service with fragment", {"main", "main", "https://quorvane.test/drugs#beta-blockers", false}, true},
        {"service with both", {"main", "main", "https://quorvane.test/a?b=c#d", false}, true},
        {"service query naming another host",
         {"main", "main", "https://quorvane.test/go?to=https://evil.example/", false},
         true},
        {"service, explicit default port",
         {"main", "main", "https://quorvane.test:443/welcome", false},
         true},
        {"service, upper-case host", {"main", "main", "https://QUORVANE.TEST/welcome", false}, true},
        {"service, with user name", {"main", "main", "https://student@quorvane.test/", false}, true},
        {"service in another window", {"popup", "popup", "https://quorvane.test/", false}, true},
        {"plain http on the service host", {"main", "main", "http://quorvane.test/welcome", false}, false},
        {"plain http, port 443", {"main", "main", "http://quorvane.test:443/welcome", false}, false},
        {"subdomain", {"main", "main", "https://www.quorvane.test/welcome", false}, false},
        {"another port", {"main", "main", "https://quorvane.test:8443/welcome", false}, false},
        {"port 80 over https", {"main", "main", "https://quorvane.test:80/", false}, false},
        {"another host", {"main", "main", "https://evil.example/", false}, false},
        {"host ending like the service", {"main", "main", "https://evilquorvane.test/", false}, false},
        {"service host as a prefix", {"main", "main", "https://quorvane.test.evil.example/", false}, false},
        {"service host with trailing dot", {"main", "main", "https://quorvane.test./", false}, false},
        {"service host as user name", {"main", "main", "https://quorvane.test@evil.example/", false}, false},
        {"service host and port as user info",
         {"main", "main", "https://quorvane.test:443@evil.example/", false},
         false},
        {"service address in the query",
         {"main", "main", "https://evil.example/?https://quorvane.test/", false},
         false},
        {"service address in the fragment",
         {"main", "main", "https://evil.example/#https://quorvane.test/", false},
         false},
        {"service host after a backslash",
         {"main", "main", "https://evil.example\\@quorvane.test/", false},
         false},
        {"websocket scheme", {"main", "main", "wss://quorvane.test/", false}, false},
        {"file page", {"main", "main", "file:///home/user/quorvane.test/index.html", false}, false},
        {"blank page", {"main", "main", "about:blank", false}, false},
        {"local address but not local", {"main", "main", "qrc://localhost/index.html", false}, false},
        {"empty address", {"main", "main", "", false}, false},
        {"not an address", {"main", "main", "quorvane.test/welcome", false}, false},
    };
    return list;
}

// Names a page may call, and whether the table grants them.
struct Command {
    const char* name;
    bool granted;
};

constexpr Command kCommands[] = {
    {"open_external", true},
    {"plugin:store|set", true},
    {"plugin:store|get", true},
    {"plugin:window|show", true},
    {"plugin:window|hide", true},
    {"plugin:window|set_focus", true},
    {"plugin:window|unminimize", true},
    {"plugin:window|internal_toggle_maximize", true},
    {"plugin:shell|open", true},
    {"plugin:app|shell_version", true},
    {"plugin:event|listen", true},
    {"plugin:tray|new", true},
    {"plugin:resources|close", true},
    {"plugin:webview|internal_toggle_devtools", true},
    // Operations that exist but are not granted.
    {"plugin:dialog|message", false},
    {"plugin:dialog|ask", false},
    {"plugin:dialog|confirm", false},
    {"plugin:updater|check", false},
    {"plugin:updater|download_and_install", false},
    {"plugin:window|close", false},
    {"plugin:window|destroy", false},
    {"plugin:window|set_title", false},
    {"plugin:window|minimize", false},
    {"plugin:window|create", false},
    {"plugin:webview|create_webview_window", false},
    {"plugin:webview|print", false},
    {"plugin:shell|execute", false},
    {"plugin:shell|spawn", false},
    {"plugin:log|log", false},
    {"plugin:app|app_hide", false},
    {"plugin:app|default_window_icon", false},
    // Names nobody declared, close to declared ones.
    {"quit", false},
    {"check_updates", false},
    {"", false},
    {"plugin:", false},
    {"plugin:store", false},
    {"store|set", false},
    {"plugin:store|set ", false},
    {"plugin:STORE|set", false},
    {"OPEN_EXTERNAL", false},
    {"open_external2", false},
    {"plugin:open_external", false},
};

class PageCallCheck : public testing::TestWithParam<Page> {
protected:
    static void SetUpTestSuite() {
        auto parsed =
            PermissionTable::parse(permissions_test::table_text_for_host(permissions_test::kTestHost));
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
        table_ = new PermissionTable(std::move(*parsed));
    }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    static const PermissionTable* table_;
};

const PermissionTable* PageCallCheck::table_ = nullptr;

TEST_P(PageCallCheck, GrantsTableOperationsOnlyToTheSplashAndServicePages) {
    ASSERT_NE(table_, nullptr);
    const Page& page = GetParam();
    for (const auto& command : kCommands) {
        const auto result = table_->check(command.name, page.origin);
        if (command.granted && page.granted_site) {
            EXPECT_TRUE(result.has_value())
                << command.name << " from " << page.origin.url << ": " << result.error().message;
        } else {
            ASSERT_FALSE(result.has_value()) << command.name << " from " << page.origin.url;
            EXPECT_EQ(result.error().message, std::string("Command ") + command.name + " not allowed by ACL");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageCallCheck, testing::ValuesIn(pages()),
                         [](const testing::TestParamInfo<Page>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c) {
                                 const bool keep = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                                                   (*c >= '0' && *c <= '9');
                                 name += keep ? *c : '_';
                             }
                             return name;
                         });

// The window keeps its label while it navigates; its rights follow the page.
TEST(PageCallCheckNavigation, RightsFollowTheWindowFromPageToPage) {
    const auto table =
        PermissionTable::parse(permissions_test::table_text_for_host(permissions_test::kTestHost));
    ASSERT_TRUE(table.has_value()) << table.error().message;
    CallOrigin origin{"main", "main", "qrc://localhost/index.html", true};
    EXPECT_TRUE(table->check("open_external", origin).has_value());

    origin = {"main", "main", "https://quorvane.test/welcome", false};
    EXPECT_TRUE(table->check("open_external", origin).has_value());
    EXPECT_TRUE(table->check("plugin:store|set", origin).has_value());

    origin = {"main", "main", "https://elsewhere.example/", false};
    EXPECT_FALSE(table->check("open_external", origin).has_value());
    EXPECT_FALSE(table->check("plugin:store|set", origin).has_value());
}

// The table as the build fills it in, with the maker's service host.
TEST(PageCallCheckConfigured, ServiceHostOfTheBuildIsGranted) {
    const std::string host = QUORVANE_CONFIGURED_SERVICE_HOST;
    const auto table = PermissionTable::parse(permissions_test::read_file(QUORVANE_PERMISSIONS_CONFIGURED));
    ASSERT_TRUE(table.has_value()) << table.error().message;
    EXPECT_TRUE(table->check("open_external", {"main", "main", "https://" + host + "/welcome", false}));
    EXPECT_TRUE(table->check("plugin:store|set", {"main", "main", "https://" + host + "/?x#y", false}));
    EXPECT_FALSE(table->check("plugin:store|set", {"main", "main", "http://" + host + "/", false}));
    EXPECT_FALSE(table->check("open_external", {"main", "main", "https://sub." + host + "/", false}));
}

}  // namespace
