#include <gtest/gtest.h>

#include <shell/permissions.hpp>
#include <string>
#include <vector>

namespace {

using shell::CallOrigin;
using shell::PermissionTable;

PermissionTable table_of(const std::string& grants) {
    auto table =
        PermissionTable::parse(R"({"entries": [{"name": "plugin:store|set", "grants": [)" + grants + "]}]}");
    EXPECT_TRUE(table.has_value()) << table.error().message;
    return table.value_or(PermissionTable{});
}

CallOrigin local_call(std::string window, std::string webview = "main") {
    return {std::move(window), std::move(webview), "qrc://localhost/index.html", true};
}

CallOrigin remote_call(std::string url, std::string window = "main", std::string webview = "main") {
    return {std::move(window), std::move(webview), std::move(url), false};
}

bool allowed(const PermissionTable& table, const CallOrigin& origin) {
    return table.check("plugin:store|set", origin).has_value();
}

// Each table of grants with the calls it must admit and the calls it must
// refuse: window and webview patterns, the grant's context, and any one
// matching grant being enough.
TEST(GrantSelection, SelectsGrantsAsTheTableSays) {
    struct Call {
        CallOrigin origin;
        bool admitted;
    };
    struct GrantCase {
        std::string name;
        std::string grants;
        std::vector<Call> calls;
    };
    const std::vector<GrantCase> cases{
        {"window patterns select grants by the calling window",
         R"({"context": "local", "windows": ["main", "settings-*"], "webviews": []})",
         {{local_call("main"), true},
          {local_call("settings-2"), true},
          {local_call("other"), false},
          {local_call(""), false}}},
        {"webview patterns select grants when the window does not",
         R"({"context": "local", "windows": ["main"], "webviews": ["side*"]})",
         {{local_call("other", "sidebar"), true},
          {local_call("main", "content"), true},
          {local_call("other", "content"), false}}},
        {"a grant without label patterns holds nowhere",
         R"({"context": "local", "windows": [], "webviews": []},
            {"context": {"remote": "https://quorvane.test/*"}, "windows": [], "webviews": []})",
         {{local_call("main"), false}, {remote_call("https://quorvane.test/"), false}}},
        {"a local grant holds only for local pages",
         R"({"context": "local", "windows": ["*"], "webviews": []})",
         {{local_call("main"), true}, {remote_call("https://quorvane.test/"), false}}},
        // A local page is local whatever its address looks like.
        {"a remote grant holds only for remote pages",
         R"({"context": {"remote": "https://quorvane.test/*"}, "windows": ["*"], "webviews": []})",
         {{remote_call("https://quorvane.test/"), true},
          {{"main", "main", "https://quorvane.test/", true}, false}}},
        {"any matching grant is enough",
         R"({"context": {"remote": "https://quorvane.test/*"}, "windows": ["main"], "webviews": []},
            {"context": {"remote": "https://quorvane.test:8443/*"}, "windows": ["*"], "webviews": []},
            {"context": {"remote": "https://other.test/*"}, "windows": ["*"], "webviews": []})",
         {{remote_call("https://quorvane.test/"), true},
          {remote_call("https://quorvane.test/", "popup"), false},
          {remote_call("https://quorvane.test:8443/", "popup"), true},
          {remote_call("https://other.test/x", "popup"), true},
          {remote_call("https://third.test/x"), false}}},
    };
    for (const GrantCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = table_of(c.grants);
        for (const Call& call : c.calls) {
            EXPECT_EQ(allowed(table, call.origin), call.admitted)
                << call.origin.window_label << " / " << call.origin.webview_label << " at " << call.origin.url
                << (call.origin.local ? " (local)" : "");
        }
    }
}

TEST(GrantSelection, EmptyTableRefusesEverything) {
    const PermissionTable empty;
    const auto refusal = empty.check("open_external", local_call("main"));
    ASSERT_FALSE(refusal.has_value());
    EXPECT_EQ(refusal.error().message, "Command open_external not allowed by ACL");

    const auto parsed = PermissionTable::parse(R"({"entries": []})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(parsed->check("plugin:store|set", local_call("main")).has_value());
}

TEST(GrantSelection, CopiesShareTheSameGrants) {
    const auto table = table_of(R"({"context": "local", "windows": ["*"], "webviews": []})");
    PermissionTable copy = table;
    PermissionTable moved = std::move(copy);
    EXPECT_TRUE(allowed(moved, local_call("main")));
    EXPECT_TRUE(allowed(table, local_call("main")));
}

}  // namespace
