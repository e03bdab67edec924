#include "updates/delivery/accepted_manifest_record.hpp"

#include "updates/delivery/state_file.hpp"

namespace quorvane::updates {

namespace {

std::filesystem::path record_file(const std::filesystem::path& state_folder) {
    return state_folder / "accepted-manifest.json";
}

}  // namespace

std::optional<ManifestPublication> newest_accepted_manifest(const std::filesystem::path& state_folder) {
    const auto kept = read_state_file(record_file(state_folder));
    if (!kept || !kept->is_object()) return std::nullopt;
    const auto seconds = kept->find("seconds");
    const auto nanosecond = kept->find("nanosecond");
    const auto pub_date = kept->find("pub_date");
    if (seconds == kept->end() || !seconds->is_number_integer() || nanosecond == kept->end() ||
        !nanosecond->is_number_unsigned() || nanosecond->get<std::uint64_t>() > 999'999'999u ||
        pub_date == kept->end() || !pub_date->is_string())
        return std::nullopt;
    return ManifestPublication{{seconds->get<std::int64_t>(), nanosecond->get<std::uint32_t>()},
                               pub_date->get<std::string>()};
}

std::expected<void, std::string> keep_accepted_manifest(const std::filesystem::path& state_folder,
                                                        const ManifestPublication& accepted) {
    if (const auto newest = newest_accepted_manifest(state_folder);
        newest && newest->instant >= accepted.instant)
        return {};
    return write_state_file(record_file(state_folder), {{"pub_date", accepted.pub_date},
                                                        {"seconds", accepted.instant.seconds},
                                                        {"nanosecond", accepted.instant.nanosecond}});
}

}  // namespace quorvane::updates
