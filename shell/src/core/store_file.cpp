/*
 * Keeps a JSON object in memory and mirrors it to one file. Opening checks the defaults, then
 * load_locked clears crash leftovers and fills data_ from the file or from the defaults. Public
 * methods take mutex_ before they touch data_, and changes end in changed_locked, which writes the
 * whole object again when auto-save is on. The helpers ending in _locked expect the caller to hold
 * mutex_ already, because one thread cannot take a std::mutex twice. data_ stays a JSON object
 * throughout, which the key lookups rely on.
 */
#include "core/store_file.hpp"

#include <shell/page_arguments.hpp>
#include <shell/platform_files.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

namespace shell {
namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string describe(const fs::path& file) { return "\"" + utf8(file) + "\""; }

// The prefix of the temporary siblings of `file`; leftovers of a crash are
// recognised by it.
std::string temp_prefix(const fs::path& file) {
    return utf8(file.filename()) + std::string(temporary_marker);
}

// Compact UTC time for file names (no characters Windows forbids).
std::string timestamp_for_file_name() {
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    // The result takes 20 characters and a terminator: 8 for the date, "T", 6 for the time, a dot,
    // 3 for the milliseconds and "Z".
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02ld%02ld%02ld.%03ldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
    return text;
}

// Keeps an unreadable store file for the user instead of overwriting it.
Result<> move_aside(const fs::path& file) {
    fs::path base = file;
    base += ".corrupt-" + timestamp_for_file_name();
    fs::path target = base;
    std::error_code error;
    // A rename may replace an existing target, so a free name is looked for first: the plain one,
    // then "-2", "-3" and so on. Assigning base again on each round keeps the suffixes from piling
    // up as "-2-3".
    for (int n = 2; fs::exists(target, error); ++n) (target = base) += "-" + std::to_string(n);
    fs::rename(file, target, error);
    if (error)
        return fail("could not move the corrupt store " + describe(file) + " aside: " + error.message());
    return {};
}

// Whether `name` is "<prefix><suffix>" with a suffix that a save makes: the
// random letters and digits of the POSIX name or the process and counter
// numbers of the Windows one. Store names cannot contain the marker, so this
// matches the temporary files of exactly one store.
bool is_leftover_of(const std::string& name, const std::string& prefix) {
    // For the prefix "settings.json.tmp-", the name "settings.json.tmp-a1B2" matches, while the
    // bare prefix and "settings.json.tmp-a.bak" do not. The lambda takes unsigned char because
    // std::isalnum is undefined for negative values.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    return std::ranges::all_of(name.substr(prefix.size()),
                               [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Best effort: a folder that is missing or cannot be listed ends the loop, and a file that cannot
// be removed stays, without failing the load.
void remove_crash_leftovers(const fs::path& file) {
    std::error_code error;
    // A bare file name has an empty parent path, which cannot be listed, so the current folder
    // stands in for it.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string prefix = temp_prefix(file);
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        std::error_code ignored;
        // is_regular_file follows symbolic links, so links are ruled out separately and stay in
        // place even when their name matches.
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored) &&
            is_leftover_of(utf8(entry.path().filename()), prefix))
            fs::remove(entry.path(), ignored);
    }
}

// A crash at any moment leaves either the old file or the new one, never a mix.
Result<> write_file_atomically(const fs::path& file, std::string_view content) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail("could not create the folder " + describe(folder) + ": " + error.message());
    if (auto replaced = platform::replace_file_atomically(file, temporary_marker, content); !replaced)
        return fail(replaced.error());
    return {};
}

}  // namespace

bool is_temporary_name(std::u8string_view name) {
    std::string lower;
    // Only ASCII letters are lowered, which is enough for the marker and leaves the bytes of
    // multi-byte UTF-8 characters alone. "A.TMP-b" becomes "a.tmp-b" and matches.
    for (const char8_t c : name) lower += static_cast<char>(c >= u8'A' && c <= u8'Z' ? c - u8'A' + u8'a' : c);
    return lower.find(temporary_marker) != std::string::npos;
}

StoreFile::StoreFile(fs::path file, Options options) : file_(std::move(file)), options_(std::move(options)) {}

Result<std::unique_ptr<StoreFile>> StoreFile::open(fs::path file, Options options) {
    // Any other JSON type would end up in data_ through load_locked or reset and make the key
    // operations throw.
    if (!options.defaults.is_object()) return fail("store defaults must be a JSON object");
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<StoreFile> store(new StoreFile(std::move(file), std::move(options)));
    // No other thread knows the store yet; the lock is here to meet the precondition of
    // load_locked.
    std::scoped_lock lock(store->mutex_);
    if (auto loaded = store->load_locked(); !loaded) return std::unexpected(loaded.error());
    return store;
}

// data_ is assigned only on the paths that succeed, so a failed reload keeps the values that were
// in memory. Loading does not write the store file: defaults reach the disk with the first save.
Result<> StoreFile::load_locked() {
    remove_crash_leftovers(file_);
    std::error_code error;
    const fs::file_status status = fs::status(file_, error);
    // Tested before the error code, so that a missing file counts as a new store and not as a
    // failed read.
    if (status.type() == fs::file_type::not_found) {
        data_ = options_.defaults;
        return {};
    }
    if (error) return fail("could not read the store " + describe(file_) + ": " + error.message());
    if (status.type() != fs::file_type::regular)
        return fail("could not read the store " + describe(file_) + ": not a regular file");

    std::ifstream in(file_, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that did not open gives an empty text. Without this check it would be taken for
    // corrupt and moved aside.
    if (in.bad() || !in.is_open()) return fail("could not read the store " + describe(file_));

    // Values come from page calls, which are no deeper than this; a deeper
    // file was not written by us and is put aside like any corrupt one.
    auto read = parse_bounded_json(text, JsonLimits{.max_bytes = std::numeric_limits<std::size_t>::max()});
    // A failed parse becomes a discarded value, so that the next test handles bad JSON and valid
    // JSON of another type, such as [1, 2], in the same way.
    nlohmann::json parsed = read ? std::move(*read) : nlohmann::json(nlohmann::json::value_t::discarded);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // If the file cannot be moved, loading fails here; going on with the defaults would let
        // the next save overwrite it.
        if (auto moved = move_aside(file_); !moved) return moved;
        data_ = options_.defaults;
        return {};
    }
    data_ = std::move(parsed);
    return {};
}

Result<> StoreFile::save_locked() {
    // Replacement keeps odd strings from the page from turning into an exception.
    const std::string text = data_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return write_file_atomically(file_, text);
}

// Called last by the methods that change data_, with mutex_ still held, so that the file gets
// exactly the state the change produced.
Result<> StoreFile::changed_locked() { return options_.auto_save ? save_locked() : Result<>{}; }

// Returns a copy, so that the caller holds no reference into data_ once the lock is gone. A key
// stored as JSON null gives a value holding null, not nullopt.
std::optional<nlohmann::json> StoreFile::get(const std::string& key) const {
    std::scoped_lock lock(mutex_);
    const auto found = data_.find(key);
    if (found == data_.end()) return std::nullopt;
    return *found;
}

bool StoreFile::has(const std::string& key) const {
    std::scoped_lock lock(mutex_);
    return data_.contains(key);
}

std::vector<std::string> StoreFile::keys() const {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> result;
    for (const auto& item : data_.items()) result.push_back(item.key());
    return result;
}

std::vector<nlohmann::json> StoreFile::values() const {
    std::scoped_lock lock(mutex_);
    return std::vector<nlohmann::json>(data_.begin(), data_.end());
}

std::vector<std::pair<std::string, nlohmann::json>> StoreFile::entries() const {
    std::scoped_lock lock(mutex_);
    std::vector<std::pair<std::string, nlohmann::json>> result;
    for (const auto& item : data_.items()) result.emplace_back(item.key(), item.value());
    return result;
}

std::size_t StoreFile::length() const {
    std::scoped_lock lock(mutex_);
    return data_.size();
}

Result<> StoreFile::set(const std::string& key, nlohmann::json value) {
    std::scoped_lock lock(mutex_);
    data_[key] = std::move(value);
    return changed_locked();
}

Result<bool> StoreFile::erase(const std::string& key) {
    std::scoped_lock lock(mutex_);
    // An absent key changes nothing, so the file is not written either. An error from the save
    // below therefore means that the key did exist and is already gone from memory.
    if (data_.erase(key) == 0) return false;
    if (auto saved = changed_locked(); !saved) return std::unexpected(saved.error());
    return true;
}

Result<> StoreFile::clear() {
    std::scoped_lock lock(mutex_);
    data_ = nlohmann::json::object();
    return changed_locked();
}

Result<> StoreFile::reset() {
    std::scoped_lock lock(mutex_);
    data_ = options_.defaults;
    return changed_locked();
}

Result<> StoreFile::reload() {
    std::scoped_lock lock(mutex_);
    return load_locked();
}

Result<> StoreFile::save() {
    std::scoped_lock lock(mutex_);
    return save_locked();
}

}  // namespace shell
