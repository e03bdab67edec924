#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The operating-system side of running one instance per user: who the user
// is, where that user's instances meet, and a lock that the system releases
// when its holder ends, however it ends.
namespace shell::platform {

// The user running this process, as text fit for names: the numeric user id
// on POSIX systems, the security identifier on Windows.
std::string user_identity();

// Where one user's instances of one application meet. Independent of the
// temporary folder and other settings a launch may change, short enough for
// a local socket address on every system, and out of other users' reach:
// nobody else can take the place first or predict it.
//
// `own_folder` is a folder of the user's own (the per-user data folder;
// created when missing). POSIX: the session's runtime folder, else a folder
// under /tmp, else, when that one is not this user's alone (another user or
// a link got there first), a private folder inside `own_folder`. Windows: the
// mutex lives in the session's namespace; the pipe, which any session can
// name, is named from a random key kept in `own_folder`, made once and
// readable by this user alone.
struct InstancePlace {
    std::string lock_name;    // POSIX: a file path; Windows: a mutex name
    std::string server_name;  // POSIX: a socket path; Windows: a pipe name
};
std::expected<InstancePlace, std::string> instance_place(std::string_view identifier,
                                                         const std::filesystem::path& own_folder);

class InstanceLock {
public:
    // Takes the lock if no living process holds it, without waiting: the lock,
    // nothing when it is held, or an error text when it cannot be tried.
    static std::expected<std::optional<InstanceLock>, std::string> try_take(const std::string& lock_name);

    InstanceLock(InstanceLock&& other) noexcept : handle_(other.handle_) { other.handle_ = none; }
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    void release();

private:
    static constexpr std::intptr_t none = -1;
    explicit InstanceLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = none;
};

}  // namespace shell::platform
