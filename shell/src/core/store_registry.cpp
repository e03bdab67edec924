#include "core/store_registry.hpp"

#include <algorithm>

namespace shell {
namespace fs = std::filesystem;

StoreRegistry::StoreRegistry(fs::path folder) : folder_(std::move(folder)) {}

Result<fs::path> StoreRegistry::file_for(std::string_view relative_path) const {
    if (relative_path.empty()) return fail("store path must not be empty");
    if (relative_path.find('\0') != std::string_view::npos) return fail("store path must not contain NUL");

    const std::u8string text(relative_path.begin(), relative_path.end());
    const fs::path path(text);
    if (path.has_root_name() || path.has_root_directory())
        return fail("store path must be relative to the data folder");
    if (std::ranges::any_of(path, [](const fs::path& part) { return part == ".."; }))
        return fail("store path must not contain \"..\"");

    const fs::path normal = path.lexically_normal();
    if (!normal.has_filename() || normal == ".") return fail("store path must name a file");
    return folder_ / normal;
}

Result<StoreId> StoreRegistry::load(std::string_view relative_path, StoreFile::Options options) {
    auto file = file_for(relative_path);
    if (!file) return std::unexpected(file.error());

    std::scoped_lock lock(mutex_);
    if (const auto known = ids_by_file_.find(*file); known != ids_by_file_.end()) return known->second;

    auto store = StoreFile::open(*file, std::move(options));
    if (!store) return std::unexpected(store.error());
    const StoreId id = next_id_++;
    ids_by_file_.emplace(*file, id);
    stores_.emplace(id, std::move(*store));
    return id;
}

Result<std::optional<StoreId>> StoreRegistry::find(std::string_view relative_path) const {
    auto file = file_for(relative_path);
    if (!file) return std::unexpected(file.error());

    std::scoped_lock lock(mutex_);
    if (const auto known = ids_by_file_.find(*file); known != ids_by_file_.end()) return known->second;
    return std::nullopt;
}

std::shared_ptr<StoreFile> StoreRegistry::get(StoreId id) const {
    std::scoped_lock lock(mutex_);
    const auto found = stores_.find(id);
    return found == stores_.end() ? nullptr : found->second;
}

bool StoreRegistry::close(StoreId id) {
    std::scoped_lock lock(mutex_);
    const auto found = stores_.find(id);
    if (found == stores_.end()) return false;
    ids_by_file_.erase(found->second->file());
    stores_.erase(found);
    return true;
}

}  // namespace shell
