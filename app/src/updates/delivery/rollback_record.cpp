#include "updates/delivery/rollback_record.hpp"

#include <algorithm>
#include <format>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "updates/check/semantic_version.hpp"
#include "updates/delivery/state_file.hpp"

namespace quorvane::updates {

namespace {

std::filesystem::path rolled_back_file(const std::filesystem::path& state_folder) {
    return state_folder / "rolled-back-versions.json";
}

// Enough for any real history; the file stays small whatever happens.
constexpr std::size_t kept_versions = 16;

bool same_version(std::string_view left, std::string_view right) {
    auto a = parse_semantic_version(left);
    auto b = parse_semantic_version(right);
    return a && b && *a == *b;
}

std::optional<std::uint32_t> small_count(const nlohmann::json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->is_number_unsigned()) return std::nullopt;
    const auto value = found->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<Rollback> read_rollback(const nlohmann::json& record) {
    if (!record.is_object()) return std::nullopt;
    const auto version = [&](const char* name) -> std::optional<std::string> {
        const auto found = record.find(name);
        if (found == record.end() || !found->is_string()) return std::nullopt;
        auto text = found->get<std::string>();
        if (!parse_semantic_version(text)) return std::nullopt;
        return text;
    };
    const auto reason = record.find("reason");
    auto from = version("from");
    auto to = version("to");
    if (!from || !to || reason == record.end() || !reason->is_string()) return std::nullopt;
    Rollback rollback{*from, *to, std::nullopt, std::nullopt, std::nullopt};
    if (*reason == "exit") {
        rollback.exit_status = small_count(record, "exit_status");
        if (!rollback.exit_status) return std::nullopt;
    } else if (*reason == "time-out") {
        rollback.waited_seconds = small_count(record, "seconds");
        if (!rollback.waited_seconds) return std::nullopt;
    } else if (*reason == "start") {
        rollback.start_error = small_count(record, "error");
        if (!rollback.start_error) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return rollback;
}

std::vector<std::string> remembered_versions(const std::filesystem::path& state_folder) {
    std::vector<std::string> versions;
    const auto kept = read_state_file(rolled_back_file(state_folder));
    if (!kept || !kept->is_object()) return versions;
    const auto list = kept->find("versions");
    if (list == kept->end() || !list->is_array()) return versions;
    for (const auto& entry : *list)
        if (entry.is_string() && versions.size() < kept_versions)
            versions.push_back(entry.get<std::string>());
    return versions;
}

void remember_version(const std::filesystem::path& state_folder, const std::string& version) {
    auto versions = remembered_versions(state_folder);
    if (std::ranges::any_of(versions, [&](const std::string& kept) { return same_version(kept, version); }))
        return;
    versions.push_back(version);
    if (versions.size() > kept_versions) versions.erase(versions.begin());
    (void)write_state_file(rolled_back_file(state_folder), {{"versions", versions}});
}

}  // namespace

std::filesystem::path installer_rollback_file(const std::filesystem::path& state_folder) {
    return state_folder / "rollback.json";
}

std::string rollback_reason(const Rollback& rollback) {
    if (rollback.exit_status)
        return std::format("it ended with exit status {} before showing its first page",
                           *rollback.exit_status);
    if (rollback.start_error)
        return std::format("it could not be started (system error {})", *rollback.start_error);
    return std::format("it showed no page within {} seconds", rollback.waited_seconds.value_or(0));
}

std::optional<Rollback> take_over_rollback(const std::filesystem::path& state_folder) {
    const auto kept = read_state_file(installer_rollback_file(state_folder));
    // Removed first: a record is taken over once, whatever happens next.
    remove_state_file(installer_rollback_file(state_folder));
    if (!kept) return std::nullopt;
    auto rollback = read_rollback(*kept);
    if (rollback) remember_version(state_folder, rollback->from_version);
    return rollback;
}

bool rolled_back_from(const std::filesystem::path& state_folder, std::string_view version) {
    return std::ranges::any_of(remembered_versions(state_folder),
                               [&](const std::string& kept) { return same_version(kept, version); });
}

OfferAfterRollback offer_after_rollback(const std::filesystem::path& state_folder, std::string_view version,
                                        bool manual) {
    if (!rolled_back_from(state_folder, version)) return OfferAfterRollback::Usual;
    return manual ? OfferAfterRollback::FullPackageOnly : OfferAfterRollback::Withheld;
}

}  // namespace quorvane::updates
