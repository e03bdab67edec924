/*
 * Maps page-supplied paths to files in one folder, and those files to shared stores with ids. Two
 * maps under mutex_ hold the state: ids by file and stores by id. load fills both and close
 * empties both, so they must change together.
 */
#include "core/store_registry.hpp"

#include "core/data_folder_path.hpp"
#include "core/resource_ids.hpp"
#include "core/store_file.hpp"

#include <algorithm>

namespace shell {
namespace fs = std::filesystem;

StoreRegistry::StoreRegistry(fs::path folder) : folder_(std::move(folder)) {}

Result<fs::path> StoreRegistry::file_for(std::string_view relative_path) const {
    // Saves write through temporary siblings named "<file>.tmp-<random>" and a
    // load removes those of its file as crash leftovers; a store with such a
    // name would be taken for one. Windows compares names without case.
    const std::u8string text(relative_path.begin(), relative_path.end());
    // Folder parts are tested as well as the file name, so "a.tmp-b/c.json" is refused too.
    if (std::ranges::any_of(fs::path(text), [](const fs::path& part) { return is_temporary_name(part.u8string()); }))
        return fail("store path must not contain \"" + std::string(temporary_marker) + "\"");
    return file_in_data_folder(folder_, relative_path, "store path");
}

Result<StoreId> StoreRegistry::load(std::string_view relative_path, StoreFile::Options options) {
    auto file = file_for(relative_path);
    if (!file) return std::unexpected(file.error());

    // Held from the lookup to the insertion, so that two threads loading the same path cannot open
    // two stores for one file. Other registry calls wait while the file is read.
    std::scoped_lock lock(mutex_);
    if (const auto known = ids_by_file_.find(*file); known != ids_by_file_.end()) return known->second;

    auto store = StoreFile::open(*file, std::move(options));
    if (!store) return std::unexpected(store.error());
    // Taken only once the store is open, so a failed load leaves no entry behind and can be tried
    // again.
    const StoreId id = next_resource_id();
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
    // This entry goes first, because its key is read from the store that the next line may
    // destroy. Loading the path again later opens the file anew under a new id.
    ids_by_file_.erase(found->second->file());
    stores_.erase(found);
    return true;
}

}  // namespace shell
