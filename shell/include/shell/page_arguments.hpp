#pragma once

#include <shell/error.hpp>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Bounds on JSON that arrives from outside (page calls, store files). Copying,
// comparing and writing a JSON value recurse once per nesting level, so the
// depth a page may choose must stay far below what a thread's stack holds.
struct JsonLimits {
    std::size_t max_depth = 128;
    std::size_t max_bytes = 64u * 1024u * 1024u;
};

// Parses outside JSON within the limits. Text over a limit is refused before
// the parser sees it; the error says which limit and is meant for the page.
Result<nlohmann::json> parse_bounded_json(std::string_view text, JsonLimits limits = {});

// The deepest nesting of arrays and objects in JSON text, counted without
// parsing; strings are skipped. Exact for valid JSON.
std::size_t json_nesting_depth(std::string_view text);

// Checked reading of one page call's argument object. Every getter checks
// presence and type and returns an error naming the argument; nothing here
// throws, whatever the page sent. Absent and null count as missing. The
// reader refers to the arguments and must not outlive them.
class PageArguments {
public:
    explicit PageArguments(const nlohmann::json& args) : args_(args) {}

    bool is_object() const { return args_.is_object(); }
    // Present and not null.
    bool has(std::string_view name) const;

    Result<std::string> text(std::string_view name) const;
    Result<std::optional<std::string>> optional_text(std::string_view name) const;
    // A whole number within [min, max]; page scripts send every number as a
    // JavaScript double, so 3.0 counts as 3.
    Result<std::int64_t> integer(std::string_view name,
                                 std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                                 std::int64_t max = std::numeric_limits<std::int64_t>::max()) const;
    Result<std::optional<std::int64_t>> optional_integer(
        std::string_view name, std::int64_t min = std::numeric_limits<std::int64_t>::min(),
        std::int64_t max = std::numeric_limits<std::int64_t>::max()) const;
    Result<bool> flag(std::string_view name) const;
    Result<std::optional<bool>> optional_flag(std::string_view name) const;
    // Any value but null.
    Result<const nlohmann::json*> value(std::string_view name) const;
    // An object, or nothing when absent or null.
    Result<const nlohmann::json*> optional_object(std::string_view name) const;
    Result<std::vector<std::string>> texts(std::string_view name) const;

    // The error texts, for callers that check something more of a value.
    static Error missing(std::string_view name);
    static Error wrong_kind(std::string_view name, std::string_view expected);
    static Error not_an_object();

private:
    Result<const nlohmann::json*> member(std::string_view name) const;
    const nlohmann::json* find(std::string_view name) const;

    const nlohmann::json& args_;
};

}  // namespace shell
