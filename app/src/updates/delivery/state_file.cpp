#include "updates/delivery/state_file.hpp"

#include <shell/platform_files.hpp>
#include <shell/small_file.hpp>
#include <shell/user_data.hpp>
#include <system_error>

namespace quorvane::updates {

namespace {
// Beyond anything these records hold; a bigger file is damaged or planted.
constexpr std::uintmax_t largest_state_file = 64 * 1024;
}  // namespace

std::filesystem::path update_state_folder_in(const std::filesystem::path& data_folder) {
    return data_folder / "updates";
}

std::optional<std::filesystem::path> update_state_folder(std::string_view identifier) {
    auto data_folder = shell::user_data_dir(identifier);
    if (!data_folder) return std::nullopt;
    return update_state_folder_in(*data_folder);
}

std::optional<nlohmann::json> read_state_file(const std::filesystem::path& file) {
    const auto text = shell::platform::read_small_file(file, largest_state_file);
    if (!text) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::expected<void, std::string> create_state_folder(const std::filesystem::path& folder) {
    if (auto created = shell::platform::create_folders(folder); !created)
        return std::unexpected("cannot create " + folder.string() + ": " +
                               shell::platform::error_text(created.error()));
#ifndef _WIN32
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
#endif
    return {};
}

std::expected<void, std::string> write_state_file(const std::filesystem::path& file,
                                                  const nlohmann::json& value) {
    if (auto folder = create_state_folder(file.parent_path()); !folder) return folder;
    return shell::platform::replace_file_atomically(file, ".quorvane-tmp-", value.dump() + "\n");
}

void remove_state_file(const std::filesystem::path& file) {
    // An absent file is no error, so callers may remove without looking first.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace quorvane::updates
