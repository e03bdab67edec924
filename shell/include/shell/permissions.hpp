#pragma once

#include <shell/error.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace shell {

// Where a page call came from, decided by the shell at the moment of the call.
struct CallOrigin {
    std::string window_label;
    std::string webview_label;
    std::string url;     // the calling page's current address
    bool local = false;  // the page is under the shell's local page origin
};

// Which page may call which operation. An empty table refuses everything.
// Copies share one read-only table, so the table is cheap to copy and safe to
// check from any thread.
class PermissionTable {
public:
    PermissionTable() = default;

    // Parses the compiled-in table text; a pattern that does not parse is an error.
    static Result<PermissionTable> parse(std::string_view text);

    // Allowed, or refused with "Command <name> not allowed by ACL".
    Result<> check(std::string_view command, const CallOrigin& origin) const;

private:
    struct Entries;
    std::shared_ptr<const Entries> entries_;
};

}  // namespace shell
