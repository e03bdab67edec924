#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <shell/error.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

// What marks the temporary siblings a save writes ("<file>.tmp-<random>").
inline constexpr std::string_view temporary_marker = ".tmp-";

// Whether a file name contains the marker, in any letter case: such a name
// is never a store's own, so it may be a leftover of an interrupted save.
bool is_temporary_name(std::u8string_view name);

// One key-value store kept as a JSON object in one file. Every method is
// safe to call from several threads at once.
//
// Loading: a missing file starts the store with its defaults; a file that is
// not a JSON object is moved aside to "<name>.corrupt-<UTC timestamp>" (so
// nothing is silently overwritten) and the store starts with its defaults; a
// file that exists but cannot be read is an error, because saving over it
// later could destroy data we never saw.
//
// Saving replaces the file atomically: the new content goes to a temporary
// sibling, is flushed to disk, and is renamed over the target, and the folder
// is flushed too. After a crash at any moment the file holds either the old
// or the new content in full. Missing parent folders are created.
class StoreFile {
public:
    struct Options {
        nlohmann::json defaults = nlohmann::json::object();  // an object
        bool auto_save = true;                               // save after every change
    };

    // Reads the file (see above). `defaults` must be a JSON object.
    static Result<std::unique_ptr<StoreFile>> open(std::filesystem::path file, Options options);

    const std::filesystem::path& file() const { return file_; }
    bool auto_save() const { return options_.auto_save; }

    // Reading. Entries come in key order.
    std::optional<nlohmann::json> get(const std::string& key) const;
    bool has(const std::string& key) const;
    std::vector<std::string> keys() const;
    std::vector<nlohmann::json> values() const;
    std::vector<std::pair<std::string, nlohmann::json>> entries() const;
    std::size_t length() const;

    // Changes. With auto-save on, each one is saved before it returns and a
    // failed save is reported (the change stays in memory and goes out with
    // the next successful save).
    Result<> set(const std::string& key, nlohmann::json value);
    Result<bool> erase(const std::string& key);  // true if the key existed
    Result<> clear();                            // no keys at all
    Result<> reset();                            // back to the defaults

    // Re-reads the file, dropping unsaved changes (same rules as loading).
    Result<> reload();
    Result<> save();

private:
    StoreFile(std::filesystem::path file, Options options);
    Result<> load_locked();
    Result<> changed_locked();
    Result<> save_locked();

    const std::filesystem::path file_;
    const Options options_;
    mutable std::mutex mutex_;
    nlohmann::json data_ = nlohmann::json::object();
};

}  // namespace shell
