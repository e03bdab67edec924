// A page call as the bridge sees it: the command name, the page's address
// and the argument text. The permission check runs first; arguments are
// parsed within their limits and decoded by the operations that take them.
// Input: command "\n" address ("*" first: a local page) "\n" argument text.
#include "fuzz_support.hpp"

#include "core/page_ui.hpp"
#include "core/path_operations.hpp"
#include "core/store_operations.hpp"

#include <quorvane/testing/recording_page_effects.hpp>
#include <shell/page_arguments.hpp>
#include <shell/permissions.hpp>

#include <fstream>
#include <iterator>

namespace {

using quorvane::fuzzing::require;

// Parsed at the first call and kept for the process, so later inputs pay nothing for it. The value
// is copied out of the parse result before that local result goes away.
const shell::PermissionTable& table() {
    static const shell::PermissionTable parsed = [] {
        std::ifstream in(QUORVANE_FUZZ_PERMISSIONS);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto table = shell::PermissionTable::parse(text);
        require(table.has_value(), "the permission table parses");
        return *table;
    }();
    return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = quorvane::fuzzing::split_lines(input, 3);
    const std::string command(parts[0]);
    // The origin starts as not local. An address of "*app" becomes local with the URL "app", so
    // the marker itself does not reach the check.
    shell::CallOrigin origin{"main", "main", std::string(parts[1]), false};
    if (origin.url.starts_with('*')) {
        origin.local = true;
        origin.url.erase(0, 1);
    }
    // A refused command ends the run here, so argument parsing and the operations are reached by
    // permitted commands alone.
    const auto allowed = table().check(command, origin);
    if (!allowed) {
        require(allowed.error().message == "Command " + command + " not allowed by ACL", "the refusal text");
        return 0;
    }
    auto args = shell::parse_bounded_json(parts[2]);
    if (!args) return 0;
    // The depth is measured again on the raw text against the default limit, the one used when no
    // limits are passed. A depth equal to the limit is accepted.
    require(shell::json_nesting_depth(parts[2]) <= shell::JsonLimits{}.max_depth, "the depth limit holds");

    const shell::PageArguments reader(*args);
    // Each name is read through several getters whatever its real type, so wrong types and absent
    // names are exercised as well. The results are dropped: getting through without an exception
    // or crash is the test.
    for (const char* name : {"rid", "path", "key", "value", "x", "label", "event", "items", "options"}) {
        (void)reader.text(name);
        (void)reader.integer(name, -1000, 1000);
        (void)reader.optional_flag(name);
        (void)reader.optional_object(name);
        (void)reader.texts(name);
    }

    if (!command.starts_with("plugin:")) return 0;
    const auto bar = command.find('|');
    if (bar == std::string::npos) return 0;
    // For "plugin:path|join" the bar is at 11, so the group is the 4 characters from 7, "path",
    // and the operation is "join". The prefix has no bar, so bar - 7 cannot go below zero.
    const std::string group = command.substr(7, bar - 7);
    const std::string operation = command.substr(bar + 1);

    static const auto outer = quorvane::fuzzing::scratch_folder("page_call");
    const auto data_folder = outer / "data";
    // Emptied for each input so that one run's files cannot change the next. The rest of outer
    // needs no emptying, because an entry left there fails the check at the end.
    std::filesystem::remove_all(data_folder);
    std::filesystem::create_directories(data_folder);
    if (group == "path") {
        shell::PathContext context;
        context.set(shell::BaseDirectory::app_data, data_folder);
        context.set(shell::BaseDirectory::home, outer);
        (void)shell::run_path_operation(operation, *args, context);
    } else if (group == "store") {
        shell::StoreRegistry stores(data_folder);
        (void)shell::run_store_operation(operation, *args, stores);
    } else if (group == "image" || group == "menu" || group == "tray") {
        // Declared before the UI that uses it, so it is destroyed after it.
        quorvane::testing::RecordingPageEffects toolkit;
        shell::PageUi ui(toolkit, data_folder, {"main"});
        (void)ui.run(group, operation, shell::PageDocument{"main", "fuzz"}, reader);
        ui.close_everything();
    }
    require(quorvane::fuzzing::entries_outside(outer, data_folder).empty(), "nothing is written outside the data folder");
    return 0;
}
