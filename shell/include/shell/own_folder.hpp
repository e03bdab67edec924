#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

// Folders that hold one user's files where other users can create names too
// (the shared temporary folder): such a folder is used, entered or cleaned
// only while it is the user's own — a real folder, not a link, owned by the
// user and writable by nobody else. Whoever made it first otherwise could
// read, swap or block what is put there.
namespace shell::platform {

enum class FolderDoubt {
    Missing,
    Link,  // a symbolic link, junction or other reparse point
    NotAFolder,
    OtherOwner,    // another user's
    OpenToOthers,  // the user's, but others may add, remove or rename entries in it
    Unreadable,    // its owner or access could not be read
};

struct FolderProblem {
    FolderDoubt doubt;
    std::error_code error;  // the system's error, where there was one
};

// Nothing when `folder` is the user's own as above.
std::expected<void, FolderProblem> check_own_folder(const std::filesystem::path& folder);

// Creates `folder` when missing (its parent must exist), closed to everyone
// but the user, then checks it as above. An own folder that others may read
// is closed to them.
std::expected<void, FolderProblem> make_own_folder(const std::filesystem::path& folder);

// What is wrong, in English: "it is a link", "it belongs to another user"...
std::string folder_problem_text(const FolderProblem& problem);

}  // namespace shell::platform
