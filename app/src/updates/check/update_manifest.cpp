/*
 * Turns a manifest's JSON into an UpdateManifest, or into the first error met. Faults fall into
 * two classes. A bad version, notes, date, platform entry, url or signature fails the whole
 * manifest, while a bad `deltas` or `rollout` is dropped with a line in `warnings` and the update
 * stays usable. read_update_manifest drives the readers and hands its warnings list down to those
 * that may ignore something. At the end it requires a top-level url and signature if there is no
 * `platforms` map.
 */
#include "updates/check/update_manifest.hpp"

#include <cstdint>
#include <map>
#include <vector>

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
    // Scalars are shown with their JSON text, while arrays and objects are only named, so nested
    // content stays out of the message.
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
    // The result has two layers: the outer one fails on a wrong type, the inner one is empty when
    // nothing was given. Callers test them in that order.
    auto found = object.find(name);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) return std::unexpected(invalid_type(*found, "a string"));
    return found->get<std::string>();
}

// Returns the text that parse_absolute_url gives back, not the input. `context` names the field in
// the message, so that a bad platform URL can be told from the top-level one.
std::expected<std::string, UpdateError> url_value(const std::string& text, std::string_view context) {
    auto url = parse_absolute_url(text);
    if (!url)
        return std::unexpected(
            manifest_error("invalid value for " + std::string(context) + ": " + url.error()));
    return *url;
}

// Fails with a plain text, not an UpdateError, because read_deltas puts it into a warning and goes
// on. All four fields are required, and null counts as a wrong type here, not as absent.
std::expected<DeltaPackage, std::string> read_delta(const json& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "a delta entry object").text);
    DeltaPackage delta;

    auto from = value.find("from");
    if (from == value.end()) return std::unexpected(missing_field("from").text);
    if (!from->is_string()) return std::unexpected(invalid_type(*from, "a string").text);
    // The strict parser is used, so "v1.2.0" is refused here although the manifest's own version
    // may be written that way.
    auto version = parse_semantic_version(from->get_ref<const std::string&>());
    if (!version) return std::unexpected("invalid value for `from`: " + version.error());
    // Stored in the form to_string writes, which is the text read_deltas counts by.
    delta.from_version = version->to_string();

    auto url = value.find("url");
    if (url == value.end()) return std::unexpected(missing_field("url").text);
    if (!url->is_string()) return std::unexpected(invalid_type(*url, "a string").text);
    auto parsed = url_value(url->get<std::string>(), "`url`");
    if (!parsed) return std::unexpected(parsed.error().text);
    delta.url = std::move(*parsed);

    auto signature = value.find("signature");
    if (signature == value.end()) return std::unexpected(missing_field("signature").text);
    if (!signature->is_string()) return std::unexpected(invalid_type(*signature, "a string").text);
    delta.signature = signature->get<std::string>();

    auto size = value.find("size");
    if (size == value.end()) return std::unexpected(missing_field("size").text);
    if (!size->is_number_unsigned()) {
        // nlohmann keeps non-negative integers as unsigned; anything else
        // here is negative, fractional or not a number at all.
        return std::unexpected(invalid_type(*size, "a non-negative integer").text);
    }
    delta.size = size->get<std::uint64_t>();
    return delta;
}

// Keeps the well-formed entries. Two entries for one base version leave
// nothing for that version: neither can be trusted to be the meant one.
std::vector<DeltaPackage> read_deltas(const std::string& key, const json& entry,
                                      std::vector<std::string>& warnings) {
    auto found = entry.find("deltas");
    if (found == entry.end() || found->is_null()) return {};
    const std::string where = "`deltas` of platform `" + key + "`";
    if (!found->is_array()) {
        warnings.push_back("ignoring " + where + ": " +
                           invalid_type(*found, "a sequence of delta entries").text);
        return {};
    }
    std::vector<DeltaPackage> deltas;
    // Counts the well-formed entries for each base version. A malformed entry is not counted, so
    // it does not spoil a good one for the same version.
    std::map<std::string, int> seen;
    for (std::size_t index = 0; index < found->size(); ++index) {
        auto delta = read_delta((*found)[index]);
        if (!delta) {
            warnings.push_back("ignoring entry " + std::to_string(index) + " of " + where + ": " +
                               delta.error());
            continue;
        }
        // Must come before the move on the next line, which may empty from_version.
        ++seen[delta->from_version];
        deltas.push_back(std::move(*delta));
    }
    // Waits until the list is complete, since a duplicate may stand anywhere in it. Entries from
    // 1.0.0, 1.0.0 and 1.1.0 leave just the last one, and the survivors keep their order.
    std::erase_if(deltas, [&](const DeltaPackage& delta) { return seen[delta.from_version] > 1; });
    for (const auto& [from, count] : seen) {
        if (count > 1) {
            warnings.push_back("ignoring every entry of " + where + " from " + from + ": " +
                               std::to_string(count) + " entries name that version");
        }
    }
    return deltas;
}

// 100 unless `rollout` is an object whose `percent` is a whole number
// from 0 to 100: a typo must not withhold an update from everyone.
int read_rollout_percent(const json& object, std::vector<std::string>& warnings) {
    auto found = object.find("rollout");
    if (found == object.end() || found->is_null()) return 100;
    if (!found->is_object()) {
        warnings.push_back("ignoring `rollout`: " + invalid_type(*found, "a rollout object").text);
        return 100;
    }
    auto percent = found->find("percent");
    // An absent `rollout` is normal and silent, but a `rollout` without `percent` earns a warning.
    if (percent == found->end()) {
        warnings.push_back("ignoring `rollout`: " + missing_field("percent").text);
        return 100;
    }
    // True for signed and unsigned integers alike. 50.0 is a floating point value and "50" a
    // string, so both end here and count as 100.
    if (!percent->is_number_integer()) {
        warnings.push_back("ignoring `rollout`: " + invalid_type(*percent, "an integer from 0 to 100").text);
        return 100;
    }
    // A negative integer is never unsigned in nlohmann's model.
    if (!percent->is_number_unsigned() || percent->get<std::uint64_t>() > 100) {
        warnings.push_back("ignoring `rollout`: invalid value for `percent`: " + percent->dump() +
                           " is not from 0 to 100");
        return 100;
    }
    // The range was tested on the 64-bit value, so this cast loses nothing. Converted first,
    // 4294967346 (2^32 + 50) could have passed for 50. A percent of 0 is valid and is returned as
    // 0.
    return static_cast<int>(percent->get<std::uint64_t>());
}

// A missing or malformed url or signature is an error that read_platforms passes on, failing the
// manifest. The deltas are read last and can add warnings but no error.
std::expected<PlatformEntry, UpdateError> read_platform_entry(const std::string& key, const json& value,
                                                              std::vector<std::string>& warnings) {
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
    entry.deltas = read_deltas(key, value, warnings);
    return entry;
}

std::expected<std::optional<std::map<std::string, PlatformEntry>>, UpdateError> read_platforms(
    const json& object, std::vector<std::string>& warnings) {
    auto found = object.find("platforms");
    // None marks a flat manifest, which must then have its own url and signature. An empty object
    // is not the same: it gives an empty map, so the top-level fields are not required and
    // choose_package finds no entry.
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_object()) return std::unexpected(invalid_type(*found, "a map of platform entries"));
    std::map<std::string, PlatformEntry> platforms;
    // Every entry must be well formed, also those for other platforms.
    for (const auto& [key, value] : found->items()) {
        auto entry = read_platform_entry(key, value, warnings);
        if (!entry) return std::unexpected(entry.error());
        platforms.emplace(key, std::move(*entry));
    }
    return platforms;
}

std::expected<SemanticVersion, UpdateError> read_version(const json& object) {
    // Tests for presence, not for a value: a null `name` beside a `version` still counts as a
    // duplicate, and a null `version` alone is a wrong type, not a missing field.
    const bool has_version = object.contains("version");
    const bool has_name = object.contains("name");
    // `name` is a second spelling of `version`, not a second field.
    if (has_version && has_name) return std::unexpected(manifest_error("duplicate field `version`"));
    if (!has_version && !has_name) return std::unexpected(missing_field("version"));
    const json& value = object.at(has_version ? "version" : "name");
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    // Takes leading 'v' characters, so "v1.2.3" is read as 1.2.3.
    auto version = parse_version_lenient_prefix(value.get_ref<const std::string&>());
    if (!version) return std::unexpected(manifest_error(version.error()));
    return *version;
}

}  // namespace

// The order of the steps decides which error is reported when several fields are bad. Types of the
// date fields are checked before `platforms` but their contents after it, so a bad platform entry
// is reported before a date that does not parse.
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
    auto expires_text = optional_string(value, "expires");
    if (!expires_text) return std::unexpected(expires_text.error());

    auto platforms = read_platforms(value, manifest.warnings);
    if (!platforms) return std::unexpected(platforms.error());
    manifest.platforms = std::move(*platforms);

    auto url = optional_string(value, "url");
    if (!url) return std::unexpected(url.error());
    // The first `*` opens the result, the second the optional. A top-level url that is present
    // must be valid even when `platforms` exists and the url is not required.
    if (*url) {
        auto parsed = url_value(**url, "`url`");
        if (!parsed) return std::unexpected(parsed.error());
        manifest.url = std::move(*parsed);
    }

    auto signature = optional_string(value, "signature");
    if (!signature) return std::unexpected(signature.error());
    manifest.signature = std::move(*signature);

    // A missing date is no error here and leaves the field as it was; a date that is present must
    // parse.
    if (*pub_date_text) {
        auto date = parse_rfc3339(**pub_date_text);
        if (!date) return std::unexpected(manifest_error("invalid value for `pub_date`: " + date.error()));
        manifest.pub_date = *date;
    }
    if (*expires_text) {
        auto date = parse_rfc3339(**expires_text);
        if (!date) return std::unexpected(manifest_error("invalid value for `expires`: " + date.error()));
        manifest.expires = *date;
    }

    // Cannot fail: anything unusable gives 100 and a warning.
    manifest.rollout_percent = read_rollout_percent(value, manifest.warnings);

    // Placed after all the readers, so a malformed field is reported before a missing one. With a
    // `platforms` map, each entry has already been made to carry its own url and signature.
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
