#pragma once

#include "core/store_file.hpp"

#include <shell/error.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// A page's handle on a loaded store.
using StoreId = std::uint32_t;

// The stores of one application, all inside one folder (the per-user data
// folder). Pages name stores by a path relative to that folder; each path has
// one store object and one resource id for the life of the registry, so two
// pages loading "settings.json" share it. Thread-safe.
class StoreRegistry {
public:
    explicit StoreRegistry(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // The store at `relative_path`, loaded on first use. Options only matter
    // on first use; later loads of the same path return the same id.
    Result<StoreId> load(std::string_view relative_path, StoreFile::Options options);
    // The id of an already loaded store, if any.
    Result<std::optional<StoreId>> find(std::string_view relative_path) const;
    // Null when no store has this id (never issued, or closed).
    std::shared_ptr<StoreFile> get(StoreId id) const;
    // Forgets a store (for the resource-close operation); unsaved changes of
    // a store without auto-save are dropped. False when the id is unknown.
    bool close(StoreId id);

    // The file for a page-supplied path, or an error when the path could
    // reach outside the folder: empty, absolute, with a drive or root, with a
    // ".." part, naming the folder itself, or containing a NUL character.
    Result<std::filesystem::path> file_for(std::string_view relative_path) const;

private:
    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, StoreId> ids_by_file_;
    std::map<StoreId, std::shared_ptr<StoreFile>> stores_;
};

}  // namespace shell
