#include "updates/check/update_manifest.hpp"

#include "updates/check/absolute_url.hpp"
#include "updates/check/rfc3339.hpp"

namespace quorvane::updates {
namespace {

using json = nlohmann::json;

UpdateError manifest_error(std::string text) {
    return UpdateError{UpdateErrorKind::Manifest, std::move(text)};
}

// How a JSON value is named in "invalid type" messages.
std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::value_t::string:
            return "string " + value.dump();
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

UpdateError invalid_type(const json& value, std::string_view expected) {
    return manifest_error("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

UpdateError missing_field(std::string_view name) {
    return manifest_error("missing field `" + std::string(name) + "`");
}

// A present, non-null field must be a string; absent or null gives none.
std::expected<std::optional<std::string>, UpdateError> optional_string(const json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) return std::unexpected(invalid_type(*found, "a string"));
    return found->get<std::string>();
}

std::expected<std::string, UpdateError> url_value(const std::string& text, std::string_view context) {
    auto url = parse_absolute_url(text);
    if (!url)
        return std::unexpected(
            manifest_error("invalid value for " + std::string(context) + ": " + url.error()));
    return *url;
}

std::expected<PlatformEntry, UpdateError> read_platform_entry(const std::string& key, const json& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "a platform entry object"));
    PlatformEntry entry;

    auto url = value.find("url");
    if (url == value.end()) return std::unexpected(missing_field("url"));
    if (!url->is_string()) return std::unexpected(invalid_type(*url, "a string"));
    auto parsed = url_value(url->get<std::string>(), "`url` of platform `" + key + "`");
    if (!parsed) return std::unexpected(parsed.error());
    entry.url = std::move(*parsed);

    auto signature = value.find("signature");
    if (signature == value.end()) return std::unexpected(missing_field("signature"));
    if (!signature->is_string()) return std::unexpected(invalid_type(*signature, "a string"));
    entry.signature = signature->get<std::string>();
    return entry;
}

std::expected<std::optional<std::map<std::string, PlatformEntry>>, UpdateError> read_platforms(
    const json& object) {
    auto found = object.find("platforms");
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_object()) return std::unexpected(invalid_type(*found, "a map of platform entries"));
    std::map<std::string, PlatformEntry> platforms;
    // Every entry must be well formed, also those for other platforms.
    for (const auto& [key, value] : found->items()) {
        auto entry = read_platform_entry(key, value);
        if (!entry) return std::unexpected(entry.error());
        platforms.emplace(key, std::move(*entry));
    }
    return platforms;
}

std::expected<SemanticVersion, UpdateError> read_version(const json& object) {
    const bool has_version = object.contains("version");
    const bool has_name = object.contains("name");
    // `name` is a second spelling of `version`, not a second field.
    if (has_version && has_name) return std::unexpected(manifest_error("duplicate field `version`"));
    if (!has_version && !has_name) return std::unexpected(missing_field("version"));
    const json& value = object.at(has_version ? "version" : "name");
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    auto version = parse_version_lenient_prefix(value.get_ref<const std::string&>());
    if (!version) return std::unexpected(manifest_error(version.error()));
    return *version;
}

}  // namespace

std::expected<UpdateManifest, UpdateError> read_update_manifest(const json& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "an update manifest object"));
    UpdateManifest manifest;

    auto version = read_version(value);
    if (!version) return std::unexpected(version.error());
    manifest.version = std::move(*version);

    auto notes = optional_string(value, "notes");
    if (!notes) return std::unexpected(notes.error());
    manifest.notes = std::move(*notes);

    auto pub_date_text = optional_string(value, "pub_date");
    if (!pub_date_text) return std::unexpected(pub_date_text.error());

    auto platforms = read_platforms(value);
    if (!platforms) return std::unexpected(platforms.error());
    manifest.platforms = std::move(*platforms);

    auto url = optional_string(value, "url");
    if (!url) return std::unexpected(url.error());
    if (*url) {
        auto parsed = url_value(**url, "`url`");
        if (!parsed) return std::unexpected(parsed.error());
        manifest.url = std::move(*parsed);
    }

    auto signature = optional_string(value, "signature");
    if (!signature) return std::unexpected(signature.error());
    manifest.signature = std::move(*signature);

    if (*pub_date_text) {
        auto date = parse_rfc3339(**pub_date_text);
        if (!date) return std::unexpected(manifest_error("invalid value for `pub_date`: " + date.error()));
        manifest.pub_date = *date;
    }

    if (!manifest.platforms) {
        if (!manifest.url)
            return std::unexpected(manifest_error("the `url` field was not set on the updater response"));
        if (!manifest.signature) {
            return std::unexpected(
                manifest_error("the `signature` field was not set on the updater response"));
        }
    }
    return manifest;
}

}  // namespace quorvane::updates
