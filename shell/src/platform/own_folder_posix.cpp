/*
 * Checks with lstat that a folder is a real directory of the effective user, closed to writing by
 * group and others, and can create one. Creation ends in the same check, so a folder found in
 * place is judged too.
 */
#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <shell/own_folder.hpp>

namespace shell::platform {
namespace {

std::unexpected<FolderProblem> doubt(FolderDoubt what, int error = 0) {
    return std::unexpected(FolderProblem{what, std::error_code(error, std::generic_category())});
}

std::expected<struct stat, FolderProblem> own_folder_status(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return doubt(errno == ENOENT ? FolderDoubt::Missing : FolderDoubt::Unreadable, errno);
    if (S_ISLNK(info.st_mode)) return doubt(FolderDoubt::Link);
    if (!S_ISDIR(info.st_mode)) return doubt(FolderDoubt::NotAFolder);
    if (info.st_uid != ::geteuid()) return doubt(FolderDoubt::OtherOwner);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return doubt(FolderDoubt::OpenToOthers);
    return info;
}

}  // namespace

std::expected<void, FolderProblem> check_own_folder(const std::filesystem::path& folder) {
    if (auto status = own_folder_status(folder); !status) return std::unexpected(status.error());
    return {};
}

std::expected<void, FolderProblem> make_own_folder(const std::filesystem::path& folder) {
    // EEXIST is also given for a file or link of that name, so the status check must follow.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return doubt(FolderDoubt::Unreadable, errno);
    const auto status = own_folder_status(folder);
    if (!status) return std::unexpected(status.error());
    // An existing 0755 folder passes the write test (0755 & 022 is 0), but 0755 & 077 is 055, so
    // it is narrowed to 0700.
    if ((status->st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return doubt(FolderDoubt::Unreadable, errno);
    return {};
}

}  // namespace shell::platform

#endif
