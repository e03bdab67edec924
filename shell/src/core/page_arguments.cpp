#include <shell/page_arguments.hpp>

#include <cmath>

namespace shell {

using Json = nlohmann::json;

std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

Result<Json> parse_bounded_json(std::string_view text, JsonLimits limits) {
    if (text.size() > limits.max_bytes) {
        return fail("arguments are too large: more than " + std::to_string(limits.max_bytes) + " bytes");
    }
    if (json_nesting_depth(text) > limits.max_depth) {
        return fail("arguments are nested too deeply: more than " + std::to_string(limits.max_depth) +
                    " levels");
    }
    // The parser itself is iterative; with the depth bounded, so is every
    // later copy or dump of the value.
    auto value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return fail("arguments are not valid JSON");
    return value;
}

Error PageArguments::missing(std::string_view name) {
    return Error{"missing argument \"" + std::string(name) + "\""};
}

Error PageArguments::wrong_kind(std::string_view name, std::string_view expected) {
    return Error{"argument \"" + std::string(name) + "\" must be " + std::string(expected)};
}

Error PageArguments::not_an_object() { return Error{"arguments must be an object"}; }

const Json* PageArguments::find(std::string_view name) const {
    if (!args_.is_object()) return nullptr;
    const auto found = args_.find(name);
    if (found == args_.end() || found->is_null()) return nullptr;
    return &*found;
}

bool PageArguments::has(std::string_view name) const { return find(name) != nullptr; }

Result<const Json*> PageArguments::member(std::string_view name) const {
    if (!args_.is_object()) return std::unexpected(not_an_object());
    const auto* found = find(name);
    if (!found) return std::unexpected(missing(name));
    return found;
}

Result<const Json*> PageArguments::value(std::string_view name) const { return member(name); }

Result<std::string> PageArguments::text(std::string_view name) const {
    auto found = member(name);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_string()) return std::unexpected(wrong_kind(name, "a string"));
    return (*found)->get_ref<const std::string&>();
}

Result<std::optional<std::string>> PageArguments::optional_text(std::string_view name) const {
    if (!args_.is_object()) return std::unexpected(not_an_object());
    if (!has(name)) return std::nullopt;
    auto found = text(name);
    if (!found) return std::unexpected(found.error());
    return std::move(*found);
}

Result<std::int64_t> PageArguments::integer(std::string_view name, std::int64_t min, std::int64_t max) const {
    auto found = member(name);
    if (!found) return std::unexpected(found.error());
    const Json& number = **found;
    const auto out_of_range = [&] {
        if (min == std::numeric_limits<std::int64_t>::min() &&
            max == std::numeric_limits<std::int64_t>::max())
            return wrong_kind(name, "a whole number");
        return wrong_kind(name, "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
    };
    std::int64_t whole = 0;
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(out_of_range());
        whole = static_cast<std::int64_t>(value);
    } else if (number.is_number_integer()) {
        whole = number.get<std::int64_t>();
    } else if (number.is_number_float()) {
        const double value = number.get<double>();
        // 2^63 is exact as a double; anything at or past it does not fit.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(value) || std::trunc(value) != value || value < -limit || value >= limit)
            return std::unexpected(out_of_range());
        whole = static_cast<std::int64_t>(value);
    } else {
        return std::unexpected(out_of_range());
    }
    if (whole < min || whole > max) return std::unexpected(out_of_range());
    return whole;
}

Result<std::optional<std::int64_t>> PageArguments::optional_integer(std::string_view name, std::int64_t min,
                                                                    std::int64_t max) const {
    if (!args_.is_object()) return std::unexpected(not_an_object());
    if (!has(name)) return std::nullopt;
    auto found = integer(name, min, max);
    if (!found) return std::unexpected(found.error());
    return *found;
}

Result<bool> PageArguments::flag(std::string_view name) const {
    auto found = member(name);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_boolean()) return std::unexpected(wrong_kind(name, "true or false"));
    return (*found)->get<bool>();
}

Result<std::optional<bool>> PageArguments::optional_flag(std::string_view name) const {
    if (!args_.is_object()) return std::unexpected(not_an_object());
    if (!has(name)) return std::nullopt;
    auto found = flag(name);
    if (!found) return std::unexpected(found.error());
    return *found;
}

Result<const Json*> PageArguments::optional_object(std::string_view name) const {
    if (!args_.is_object()) return std::unexpected(not_an_object());
    const auto* found = find(name);
    if (!found) return nullptr;
    if (!found->is_object()) return std::unexpected(wrong_kind(name, "an object"));
    return found;
}

Result<std::vector<std::string>> PageArguments::texts(std::string_view name) const {
    auto found = member(name);
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_array()) return std::unexpected(wrong_kind(name, "a list of strings"));
    std::vector<std::string> items;
    items.reserve((*found)->size());
    for (const auto& item : **found) {
        if (!item.is_string()) return std::unexpected(wrong_kind(name, "a list of strings"));
        items.push_back(item.get_ref<const std::string&>());
    }
    return items;
}

}  // namespace shell
