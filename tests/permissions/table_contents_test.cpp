/*
 * Checks the permission table of the source tree against a list of operations written out by hand,
 * once the placeholder host has been replaced by kTestHost. The groups are flattened into full
 * identifiers, and the tests compare these with the table. Two tests read the text as plain JSON
 * and look at entry names and grants; the last one sends the same text through
 * PermissionTable::parse and asks check() about concrete page addresses. Adding or removing a
 * grant therefore means changing the table, the list and the counts 111 and 112 together.
 */
#include "table_file.hpp"

#include <shell/permissions.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Every page-callable operation the program grants, by group, written out
// independently of the table file.
struct Group {
    // The middle part of an identifier: group "menu" with operation "append" becomes
    // "plugin:menu|append".
    const char* name;
    std::vector<const char*> operations;
};

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid for callers.
const std::vector<Group>& granted_groups() {
    static const std::vector<Group> groups = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
          "supports_multiple_windows", "version", "shell_version"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"}},
        {"path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"resources", {"close"}},
        {"shell", {"open"}},
        {"store",
         {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
          "reset", "save", "set", "values"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name",
          "available_monitors",
          "current_monitor",
          "cursor_position",
          "get_all_windows",
          "hide",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "scale_factor",
          "scene_identifier",
          "set_focus",
          "show",
          "theme",
          "title",
          "unminimize"}},
    };
    return groups;
}

// open_external is not in the result, since it has neither the "plugin:" prefix nor a group; the
// tests add it themselves.
std::set<std::string> expected_operation_identifiers() {
    std::set<std::string> names;
    for (const auto& group : granted_groups()) {
        for (const char* operation : group.operations) {
            names.insert(std::string("plugin:") + group.name + "|" + operation);
        }
    }
    return names;
}

// Reads and parses the file afresh on each call. An unreadable file or malformed JSON throws,
// which googletest reports as a failure of the calling test.
json table_json() { return json::parse(permissions_test::table_text_for_host(permissions_test::kTestHost)); }

TEST(TableContents, HasOneEntryForEachGrantedOperationAndForOpenExternal) {
    const auto operations = expected_operation_identifiers();
    // The set swallows repeats, so an operation typed twice in the list shows up here as a count
    // below 111.
    ASSERT_EQ(operations.size(), 111u) << "the written-out list itself is off";

    std::set<std::string> expected = operations;
    expected.insert("open_external");

    const json table = table_json();
    // A multiset keeps repeats: with one name entered twice the size would be 113 against 112
    // expected, while both loops below would still find nothing missing or extra.
    std::multiset<std::string> found;
    for (const auto& entry : table.at("entries")) found.insert(entry.at("name").get<std::string>());

    EXPECT_EQ(found.size(), expected.size()) << "an entry is missing or repeated";
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    for (const auto& name : expected) {
        if (!found.contains(name)) missing.push_back(name);
    }
    for (const auto& name : found) {
        if (!expected.contains(name)) extra.push_back(name);
    }
    EXPECT_TRUE(missing.empty()) << "missing: " << testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "not to be granted: " << testing::PrintToString(extra);
}

TEST(TableContents, EveryEntryHoldsTheLocalAndTheServiceGrant) {
    // Objects compare by content whatever their key order, but arrays compare in order, so the
    // local grant must come before the remote one. The remote address has to agree with kTestHost,
    // which takes the place of the placeholder.
    const json local = json::parse(R"({"context": "local", "windows": ["*"], "webviews": []})");
    const json remote = json::parse(R"({"context": {"remote": "https://quorvane.test/*"}, "windows": ["*"],
                                       "webviews": []})");
    const json table = table_json();
    // Without this count an empty table would pass, since the loop would have nothing to check.
    ASSERT_EQ(table.at("entries").size(), 112u);
    for (const auto& entry : table.at("entries")) {
        const auto name = entry.at("name").get<std::string>();
        // The open operation carries the pair twice over.
        const json expected = name == "plugin:shell|open" ? json::array({local, remote, local, remote})
                                                          : json::array({local, remote});
        EXPECT_EQ(entry.at("grants"), expected) << name;
    }
}

TEST(TableContents, EveryGrantedOperationPassesTheCheckFromBothPagesOnly) {
    const auto table =
        shell::PermissionTable::parse(permissions_test::table_text_for_host(permissions_test::kTestHost));
    ASSERT_TRUE(table.has_value()) << table.error().message;
    auto names = expected_operation_identifiers();
    names.insert("open_external");
    for (const auto& name : names) {
        EXPECT_TRUE(table->check(name, {"main", "main", "qrc://localhost/index.html", true})) << name;
        EXPECT_TRUE(table->check(name, {"main", "main", "https://quorvane.test/welcome", false})) << name;
        // Same path and flag as the line before; the host alone differs, so the refusal must come
        // from the host.
        EXPECT_FALSE(table->check(name, {"main", "main", "https://quorvane.example/welcome", false})) << name;
    }
}

}  // namespace
