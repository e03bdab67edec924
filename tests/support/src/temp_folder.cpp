/*
 * Creates a uniquely named temp folder and deletes it on destruction.
 */
#include <stdlib.h>

#include <quorvane/testing/temp_folder.hpp>
#include <stdexcept>

TempFolder::TempFolder() {
    // `mkdtemp` replaces the X's in place, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // A folder without write or search permission would keep its entries.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // Permissions are widened before the iterator steps into the folder; links are skipped
        // because the change would reach their target.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}
