#pragma once

// The small files the update road keeps about itself between runs, in a
// private folder of the user's data folder. A file that is missing or
// damaged reads as absent: losing one costs a repeated offer at most.

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::updates {

// The folder inside the per-user data folder.
std::filesystem::path update_state_folder_in(const std::filesystem::path& data_folder);

// The folder for the application with this identifier; none when the
// user's data folder cannot be found.
std::optional<std::filesystem::path> update_state_folder(std::string_view identifier);

// The file's JSON value; none when the file is absent, is not a regular
// file (a link is never followed) or is not JSON.
std::optional<nlohmann::json> read_state_file(const std::filesystem::path& file);

// Creates the folder, private to the user; an existing one is fine.
std::expected<void, std::string> create_state_folder(const std::filesystem::path& folder);

// Creates the folder (private to the user) and replaces the file whole, so
// a crash leaves the old value or the new one. The error is a short reason.
std::expected<void, std::string> write_state_file(const std::filesystem::path& file,
                                                  const nlohmann::json& value);

void remove_state_file(const std::filesystem::path& file);

}  // namespace quorvane::updates
