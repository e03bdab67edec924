#include "table_file.hpp"

#include <shell/permissions.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::PermissionTable;

struct BadTableCase {
    const char* text;
    const char* reason;  // part of the message
};

const BadTableCase kCases[] = {
    {"", "not valid JSON"},
    {"{\"entries\": [}", "not valid JSON"},
    {"[]", "must be a JSON object"},
    {"{}", "missing \"entries\""},
    {R"({"entries": [], "extra": 1})", "unknown key \"extra\""},
    {R"({"entries": {}})", "entries must be a list"},
    {R"({"entries": [1]})", "entry 1 must be an object"},
    {R"({"entries": [{"grants": []}]})", "entry 1: missing \"name\""},
    {R"({"entries": [{"name": "", "grants": []}]})", "name must be a non-empty string"},
    {R"({"entries": [{"name": 5, "grants": []}]})", "name must be a non-empty string"},
    {R"({"entries": [{"name": "open_external", "grants": {}}]})", "\"open_external\": grants must be a list"},
    {R"({"entries": [{"name": "open_external", "grants": [], "deny": []}]})", "unknown key \"deny\""},
    {R"({"entries": [{"name": "a", "grants": []}, {"name": "a", "grants": []}]})", "\"a\" appears twice"},
    {R"({"entries": [{"name": "a", "grants": [7]}]})", "grant 1 must be an object"},
    {R"({"entries": [{"name": "a", "grants": [{"context": "local", "window": ["*"], "webviews": []}]}]})",
     "unknown key \"window\""},
    {R"({"entries": [{"name": "a", "grants": [{"context": "local", "webviews": []}]}]})",
     "missing \"windows\""},
    {R"({"entries": [{"name": "a", "grants": [{"context": "remote", "windows": [], "webviews": []}]}]})",
     "context must be"},
    {R"({"entries": [{"name": "a", "grants": [{"context": {"remote": 1}, "windows": [], "webviews": []}]}]})",
     "context must be"},
    {R"({"entries": [{"name": "a", "grants": [{"context": {"remote": "https://h/*", "x": 1},
        "windows": [], "webviews": []}]}]})",
     "context must be"},
    {R"({"entries": [{"name": "a", "grants": [{"context": "local", "windows": "*", "webviews": []}]}]})",
     "windows must be a list"},
    {R"({"entries": [{"name": "a", "grants": [{"context": "local", "windows": [1], "webviews": []}]}]})",
     "windows must hold only strings"},
    {R"({"entries": [{"name": "a", "grants": [{"context": {"remote": "https://h:99999/*"},
        "windows": ["*"], "webviews": []}]}]})",
     "entry \"a\": grant 1: address pattern \"https://h:99999/*\": has an invalid port"},
    {R"({"entries": [{"name": "a", "grants": [{"context": "local", "windows": ["*"], "webviews": []},
        {"context": {"remote": "quorvane.test/*"}, "windows": ["*"], "webviews": []}]}]})",
     "entry \"a\": grant 2: address pattern \"quorvane.test/*\""},
};

TEST(BadTable, IsRefusedWithAMessageSayingWhere) {
    for (const auto& c : kCases) {
        const auto table = PermissionTable::parse(c.text);
        ASSERT_FALSE(table.has_value()) << c.text;
        EXPECT_NE(table.error().message.find(c.reason), std::string::npos)
            << c.text << "\n  gave: " << table.error().message;
    }
}

// The build must fill in the service host; a table left with the placeholder
// must stop start-up rather than grant nothing silently.
TEST(BadTable, TableWithoutTheServiceHostFilledInIsRefused) {
    const auto table = PermissionTable::parse(permissions_test::read_file(QUORVANE_PERMISSIONS_SOURCE));
    ASSERT_FALSE(table.has_value());
    EXPECT_NE(table.error().message.find("\"https://@QUORVANE_SERVICE_HOST@/*\""), std::string::npos)
        << table.error().message;
}

TEST(BadTable, ServiceHostThatIsNotAHostIsRefused) {
    for (const char* host : {"", "quorvane.test/app", "*.quorvane.test", "quorvane.test:https", "a b"}) {
        const auto table = PermissionTable::parse(permissions_test::table_text_for_host(host));
        EXPECT_FALSE(table.has_value()) << "host \"" << host << "\"";
    }
}

}  // namespace
