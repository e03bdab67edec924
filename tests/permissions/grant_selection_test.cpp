#include <shell/permissions.hpp>

#include <gtest/gtest.h>

#include <string>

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

TEST(GrantSelection, WindowPatternsSelectGrantsByTheCallingWindow) {
    const auto table = table_of(R"({"context": "local", "windows": ["main", "settings-*"], "webviews": []})");
    EXPECT_TRUE(allowed(table, local_call("main")));
    EXPECT_TRUE(allowed(table, local_call("settings-2")));
    EXPECT_FALSE(allowed(table, local_call("other")));
    EXPECT_FALSE(allowed(table, local_call("")));
}

TEST(GrantSelection, WebviewPatternsSelectGrantsWhenTheWindowDoesNot) {
    const auto table = table_of(R"({"context": "local", "windows": ["main"], "webviews": ["side*"]})");
    EXPECT_TRUE(allowed(table, local_call("other", "sidebar")));
    EXPECT_TRUE(allowed(table, local_call("main", "content")));
    EXPECT_FALSE(allowed(table, local_call("other", "content")));
}

TEST(GrantSelection, GrantWithoutLabelPatternsHoldsNowhere) {
    const auto table = table_of(
        R"({"context": "local", "windows": [], "webviews": []},
           {"context": {"remote": "https://quorvane.test/*"}, "windows": [], "webviews": []})");
    EXPECT_FALSE(allowed(table, local_call("main")));
    EXPECT_FALSE(allowed(table, remote_call("https://quorvane.test/")));
}

TEST(GrantSelection, ContextOfTheGrantMustFitTheCall) {
    const auto local_only = table_of(R"({"context": "local", "windows": ["*"], "webviews": []})");
    EXPECT_TRUE(allowed(local_only, local_call("main")));
    EXPECT_FALSE(allowed(local_only, remote_call("https://quorvane.test/")));

    const auto remote_only =
        table_of(R"({"context": {"remote": "https://quorvane.test/*"}, "windows": ["*"], "webviews": []})");
    EXPECT_TRUE(allowed(remote_only, remote_call("https://quorvane.test/")));
    // A local page is local whatever its address looks like.
    EXPECT_FALSE(allowed(remote_only, {"main", "main", "https://quorvane.test/", true}));
}

TEST(GrantSelection, AnyMatchingGrantIsEnough) {
    const auto table = table_of(
        R"({"context": {"remote": "https://quorvane.test/*"}, "windows": ["main"], "webviews": []},
           {"context": {"remote": "https://quorvane.test:8443/*"}, "windows": ["*"], "webviews": []},
           {"context": {"remote": "https://other.test/*"}, "windows": ["*"], "webviews": []})");
    EXPECT_TRUE(allowed(table, remote_call("https://quorvane.test/")));
    EXPECT_FALSE(allowed(table, remote_call("https://quorvane.test/", "popup")));
    EXPECT_TRUE(allowed(table, remote_call("https://quorvane.test:8443/", "popup")));
    EXPECT_TRUE(allowed(table, remote_call("https://other.test/x", "popup")));
    EXPECT_FALSE(allowed(table, remote_call("https://third.test/x")));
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
