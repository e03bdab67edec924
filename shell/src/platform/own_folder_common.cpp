/*
 * Words the verdict of a folder check as a clause about the folder; just one verdict draws on the
 * stored error code.
 */
#include <shell/own_folder.hpp>
#include <shell/platform_files.hpp>

namespace shell::platform {

std::string folder_problem_text(const FolderProblem& problem) {
    switch (problem.doubt) {
        case FolderDoubt::Missing:
            return "it does not exist";
        case FolderDoubt::Link:
            return "it is a link";
        case FolderDoubt::NotAFolder:
            return "it is not a folder";
        case FolderDoubt::OtherOwner:
            return "it belongs to another user";
        case FolderDoubt::OpenToOthers:
            return "other users may change what is in it";
        case FolderDoubt::Unreadable:
            // Leaves the switch for the return below, which also serves a value outside the
            // enumerators.
            break;
    }
    return "it cannot be examined: " + error_text(problem.error);
}

}  // namespace shell::platform
