/*
 * Reads a JSON permission table into a map from command name to grants, and decides from it
 * whether a call may run a command. PermissionTable::parse works downwards through document,
 * entries and grants, and the first problem fails the whole table, so a partly read one is not
 * handed out. check then only reads the map: a call passes on the first grant that fits its local
 * or remote origin, its labels and, for a remote call, its page address. Whatever finds no such
 * grant is refused, including each call to a table that holds no entries.
 */
#include "core/page_address.hpp"
#include "core/url_pattern.hpp"
#include "core/wildcard.hpp"

#include <shell/permissions.hpp>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace shell {
namespace detail {

// One way a command may be called. The default is a remote grant; read_grant sets either local or
// address, according to the context.
struct Grant {
    bool local = false;
    UrlPattern address;  // read only for remote grants
    std::vector<std::string> windows;
    std::vector<std::string> webviews;

    // The two lists are alternatives: a match in windows is enough whatever the webview label is,
    // and the other way round. With both lists empty the grant holds for no call.
    bool holds_for(const CallOrigin& origin) const noexcept {
        for (const auto& pattern : windows) {
            if (wildcard_matches(pattern, origin.window_label)) return true;
        }
        for (const auto& pattern : webviews) {
            if (wildcard_matches(pattern, origin.webview_label)) return true;
        }
        return false;
    }
};

// Lets the check look names up by string_view without building a string.
struct NameHash {
    using is_transparent = void;
    // A string and a string_view with the same characters hash alike by the standard, which lookup
    // depends on. The map needs both this type and std::equal_to<> to be transparent before find
    // accepts a string_view.
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

using GrantMap = std::unordered_map<std::string, std::vector<Grant>, NameHash, std::equal_to<>>;

}  // namespace detail

struct PermissionTable::Entries {
    detail::GrantMap grants;
};

namespace {

using nlohmann::json;

// Demands exactly the allowed keys, so a misspelt key is an error instead of being ignored. After
// it succeeds, callers can use at() on those keys without it throwing. The callers check that the
// value is an object first.
Result<> only_keys(const json& object, std::initializer_list<std::string_view> allowed,
                   const std::string& where) {
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (auto name : allowed) known = known || key == name;
        if (!known) return fail(where + ": unknown key \"" + key + "\"");
    }
    for (auto name : allowed) {
        if (!object.contains(name)) return fail(where + ": missing \"" + std::string(name) + "\"");
    }
    return {};
}

// An empty list is accepted, and the patterns are taken as written, without a check of their
// syntax.
Result<std::vector<std::string>> read_labels(const json& list, const std::string& where) {
    if (!list.is_array()) return fail(where + " must be a list of label patterns");
    std::vector<std::string> labels;
    for (const auto& label : list) {
        if (!label.is_string()) return fail(where + " must hold only strings");
        labels.push_back(label.get<std::string>());
    }
    return labels;
}

Result<detail::Grant> read_grant(const json& value, const std::string& where) {
    if (!value.is_object()) return fail(where + " must be an object");
    if (auto keys = only_keys(value, {"context", "windows", "webviews"}, where); !keys) {
        return std::unexpected(keys.error());
    }
    detail::Grant grant;
    // Two forms are accepted: the string "local", or an object whose single key "remote" holds a
    // string. The size test refuses an object with further keys beside "remote".
    const json& context = value.at("context");
    if (context.is_string() && context.get<std::string>() == "local") {
        grant.local = true;
    } else if (context.is_object() && context.size() == 1 && context.contains("remote") &&
               context.at("remote").is_string()) {
        auto pattern = detail::UrlPattern::parse(context.at("remote").get<std::string>());
        // The pattern's own message gets the entry and grant put in front, so the reader can find
        // the bad address in the table.
        if (!pattern) return fail(where + ": " + pattern.error().message);
        grant.address = std::move(*pattern);
    } else {
        return fail(where + ": context must be \"local\" or {\"remote\": \"<address pattern>\"}");
    }
    auto windows = read_labels(value.at("windows"), where + ": windows");
    if (!windows) return std::unexpected(windows.error());
    auto webviews = read_labels(value.at("webviews"), where + ": webviews");
    if (!webviews) return std::unexpected(webviews.error());
    grant.windows = std::move(*windows);
    grant.webviews = std::move(*webviews);
    return grant;
}

Result<> read_entry(const json& value, std::size_t index, detail::GrantMap& into) {
    // Entries are counted from one in messages, until the name is known and takes over from the
    // number.
    std::string where = "permission table: entry " + std::to_string(index + 1);
    if (!value.is_object()) return fail(where + " must be an object");
    if (auto keys = only_keys(value, {"name", "grants"}, where); !keys) return keys;
    const json& name = value.at("name");
    if (!name.is_string() || name.get<std::string>().empty())
        return fail(where + ": name must be a non-empty string");
    where = "permission table: entry \"" + name.get<std::string>() + "\"";
    const json& grants = value.at("grants");
    if (!grants.is_array()) return fail(where + ": grants must be a list");

    // Grants are gathered apart and enter the map only when all of them were read. An empty list
    // is valid: the name is then listed, but check refuses it like an unlisted one.
    std::vector<detail::Grant> read;
    for (std::size_t i = 0; i < grants.size(); ++i) {
        auto grant = read_grant(grants[i], where + ": grant " + std::to_string(i + 1));
        if (!grant) return std::unexpected(grant.error());
        read.push_back(std::move(*grant));
    }
    // Two entries for one name would leave it unclear which one counts.
    if (!into.emplace(name.get<std::string>(), std::move(read)).second) return fail(where + " appears twice");
    return {};
}

}  // namespace

Result<PermissionTable> PermissionTable::parse(std::string_view text) {
    json document;
    // Only malformed JSON is caught here; the readers below test each type before converting, so a
    // wrong shape comes back as an error and not as an exception.
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        return fail(std::string("permission table is not valid JSON: ") + error.what());
    }
    if (!document.is_object()) return fail("permission table must be a JSON object");
    if (auto keys = only_keys(document, {"entries"}, "permission table"); !keys)
        return std::unexpected(keys.error());
    const json& entries = document.at("entries");
    if (!entries.is_array()) return fail("permission table: entries must be a list");

    // Filled while still local: an early return on a bad entry drops it, and the result receives
    // it only once complete.
    auto table = std::make_shared<Entries>();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (auto read = read_entry(entries[i], i, table->grants); !read) return std::unexpected(read.error());
    }
    PermissionTable result;
    result.entries_ = std::move(table);
    return result;
}

// Operations of the shell and its services ("plugin:...") and the program's
// own commands are looked up alike: the program declares its own command in
// the same table, so an unlisted name of either kind is refused.
Result<> PermissionTable::check(std::string_view command, const CallOrigin& origin) const {
    if (entries_) {
        if (const auto entry = entries_->grants.find(command); entry != entries_->grants.end()) {
            // The page address is read at most once per call, and only for a
            // remote call that reaches a remote grant.
            std::optional<detail::PageAddress> address;
            // Kept apart from address because a page address that cannot be parsed leaves address
            // empty, which by itself would look like one not read yet and be parsed again for the
            // next grant.
            bool address_read = false;
            for (const auto& grant : entry->second) {
                // A grant that does not fit is passed over, not taken as a refusal. For a remote
                // call from window "main", a local grant for "main" is skipped and a later remote
                // grant for "main" still gets its address compared.
                if (grant.local != origin.local || !grant.holds_for(origin)) continue;
                if (grant.local) return {};
                if (!address_read) {
                    address = detail::parse_page_address(origin.url);
                    address_read = true;
                }
                if (address && grant.address.matches(*address)) return {};
            }
        }
    }
    // An unlisted command and a listed one without a fitting grant end here with the same message,
    // so the text does not tell which it was.
    return fail("Command " + std::string(command) + " not allowed by ACL");
}

}  // namespace shell
