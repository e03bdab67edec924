/*
 * Decides from a folder's attributes, owner and access list whether it belongs to this user and is
 * closed to changes by others, and can create such a folder. The check opens one handle and reads
 * everything through it, so all answers concern the same object even if the name is changed
 * meanwhile. Creation hands over to that check, whether the folder is new or was there before.
 */
#ifdef _WIN32

#include <shell/instance_lock.hpp>
#include <shell/own_folder.hpp>

#include "windows_text.hpp"

// aclapi.h and sddl.h need the declarations of windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace shell::platform {
namespace {

std::unexpected<FolderProblem> doubt(FolderDoubt what, DWORD error = 0) {
    return std::unexpected(
        FolderProblem{what, std::error_code(static_cast<int>(error), std::system_category())});
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// The user this process runs as.
std::unique_ptr<void, LocalFreer> current_user() {
    // EqualSid compares binary identifiers, so the text form is converted back; the system
    // allocates the result, which LocalFree must release.
    PSID sid = nullptr;
    const std::string identity = user_identity();
    if (identity.empty() || !ConvertStringSidToSidW(widen(identity).c_str(), &sid)) return nullptr;
    return std::unique_ptr<void, LocalFreer>(sid);
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

// Rights that let their holder add, remove or rename what is in a folder, or
// change who may.
constexpr ACCESS_MASK changing_rights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                                        WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Whether anyone but the user, the system and the administrators may change
// the folder's entries.
bool open_to_others(PACL access, PSID user) {
    if (access == nullptr) return true;  // no list at all grants everyone everything
    for (DWORD index = 0; index < access->AceCount; ++index) {
        void* entry = nullptr;
        // An entry that cannot be read counts against the folder.
        if (!GetAce(access, index, &entry)) return true;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // Inherit-only entries apply to children, not to this folder. Entries that deny are passed
        // over without being weighed, so a grant to someone else counts even if an earlier entry
        // denies it.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // Grants that only read are harmless here: FILE_GENERIC_READ, for example, shares no bit
        // with changing_rights.
        if ((allowed->Mask & changing_rights) == 0) continue;
        // The identifier is stored inside the entry, starting at SidStart, so its address is the
        // identifier's and nothing is to be freed.
        PSID holder = const_cast<DWORD*>(&allowed->SidStart);
        if (EqualSid(holder, user) || is_well_known(holder, WinLocalSystemSid) ||
            is_well_known(holder, WinBuiltinAdministratorsSid) || is_well_known(holder, WinCreatorOwnerSid))
            continue;
        return true;
    }
    return false;
}

}  // namespace

// Goes from the cheap tests to the access list and returns the first doubt found. READ_CONTROL is
// what allows the owner and list to be read, and FILE_FLAG_BACKUP_SEMANTICS is required to open a
// folder at all.
std::expected<void, FolderProblem> check_own_folder(const std::filesystem::path& folder) {
    // The name is opened as itself: a junction or link is never followed.
    HANDLE raw = CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return doubt(missing ? FolderDoubt::Missing : FolderDoubt::Unreadable, error);
    }
    // Takes ownership only after the test above: INVALID_HANDLE_VALUE is not null, so the deleter
    // would run on it.
    const Handle handle(raw);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(raw, &info)) return doubt(FolderDoubt::Unreadable, GetLastError());
    // Must precede the directory test, since a junction carries both attributes and would pass as
    // a plain folder.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return doubt(FolderDoubt::Link);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return doubt(FolderDoubt::NotAFolder);
    const auto user = current_user();
    if (!user) return doubt(FolderDoubt::Unreadable, GetLastError());
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD read =
        GetSecurityInfo(raw, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &access, nullptr, &descriptor);
    // GetSecurityInfo returns its error code directly, so GetLastError is not asked.
    if (read != ERROR_SUCCESS) return doubt(FolderDoubt::Unreadable, read);
    // The owner and access pointers point into this block, so it has to live until open_to_others
    // has returned.
    const std::unique_ptr<void, LocalFreer> descriptor_memory(descriptor);
    // An elevated user's new folders belong to the administrators.
    if (owner == nullptr ||
        (!EqualSid(owner, user.get()) && !is_well_known(owner, WinBuiltinAdministratorsSid)))
        return doubt(FolderDoubt::OtherOwner);
    if (open_to_others(access, user.get())) return doubt(FolderDoubt::OpenToOthers);
    return {};
}

// Creates one level only: a missing parent ends as Unreadable with ERROR_PATH_NOT_FOUND.
std::expected<void, FolderProblem> make_own_folder(const std::filesystem::path& folder) {
    const std::string identity = user_identity();
    if (identity.empty()) return doubt(FolderDoubt::Unreadable, GetLastError());
    // The user alone, for the folder and all that is made in it.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + widen(identity) + L")";
    // In the text above, P keeps the parent's entries from being inherited, OICI passes the entry
    // on to files and subfolders, and FA is full access.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return doubt(FolderDoubt::Unreadable, GetLastError());
    const std::unique_ptr<void, LocalFreer> descriptor_memory(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    if (!CreateDirectoryW(folder.c_str(), &attributes)) {
        const DWORD error = GetLastError();
        // For a folder already there the descriptor is not applied; its own owner and list stand,
        // and the check below judges them.
        if (error != ERROR_ALREADY_EXISTS) return doubt(FolderDoubt::Unreadable, error);
    }
    return check_own_folder(folder);
}

}  // namespace shell::platform

#endif
