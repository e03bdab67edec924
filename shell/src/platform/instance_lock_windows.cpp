#ifdef _WIN32

#include <shell/instance_lock.hpp>

#include "instance_key_windows.hpp"
#include "windows_text.hpp"

// sddl.h needs the declarations of windows.h.
#include <sddl.h>

#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#endif

#include <memory>
#include <vector>

namespace shell::platform {
namespace {

std::string error_text(const char* what) {
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}

}  // namespace

std::string user_identity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::string identity;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(user->User.Sid, &text)) {
            identity = narrow(std::wstring_view(text));
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return identity;
}

std::expected<InstancePlace, std::string> instance_place(std::string_view identifier,
                                                         const std::filesystem::path& own_folder) {
    const std::string user = user_identity();
    if (user.empty()) return std::unexpected(error_text("reading the user's identity"));
    if (own_folder.empty() || !own_folder.is_absolute())
        return std::unexpected("there is no folder of the user's own for the instance key");
    // Pipe names are machine-wide and open to every session: one named from
    // the user's identity could be taken first by anyone who looks it up.
    // The key is secret, so only this user's starts can name the pipe.
    auto key = instance_key(own_folder / L"instance-key", user);
    if (!key) return std::unexpected(key.error());
    const std::string application(identifier);
    // The mutex lives in the session's own namespace.
    return InstancePlace{"Local\\" + application + "-" + user, application + "-" + *key};
}

std::expected<std::optional<InstanceLock>, std::string> InstanceLock::try_take(const std::string& lock_name) {
    const std::wstring name = widen(lock_name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) return std::unexpected(error_text("CreateMutexW"));
    // Owning the mutex is holding the lock; the system gives up a dead
    // holder's ownership (an abandoned mutex), so nothing stays stale.
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        return std::optional<InstanceLock>(InstanceLock(reinterpret_cast<std::intptr_t>(mutex)));
    }
    CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) return std::optional<InstanceLock>();
    return std::unexpected(error_text("WaitForSingleObject"));
}

void InstanceLock::release() {
    if (handle_ == none) return;
    auto* mutex = reinterpret_cast<HANDLE>(handle_);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    handle_ = none;
}

}  // namespace shell::platform

#endif
