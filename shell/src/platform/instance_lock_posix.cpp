#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <shell/instance_lock.hpp>
#include <shell/platform.hpp>

namespace shell::platform {
namespace {

// A socket address holds 108 bytes on Linux and 104 on the BSDs.
constexpr std::size_t longest_socket_path = 100;

std::string short_name(std::string_view identifier) {
    std::string name;
    for (const char c : identifier) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    if (name.size() <= 40) return name;
    // Long identifiers keep a readable start and a hash of the whole.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : identifier) hash = (hash ^ c) * 1099511628211ull;
    static constexpr char digits[] = "0123456789abcdef";
    std::string tail;
    for (int shift = 60; shift >= 0; shift -= 4) tail += digits[(hash >> shift) & 0xf];
    return name.substr(0, 23) + "-" + tail;
}

// A folder only this user can enter: its owner, and no access for others.
bool is_private_folder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::string error_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string user_identity() { return std::to_string(::getuid()); }

std::expected<InstancePlace, std::string> instance_place(std::string_view identifier,
                                                         const std::filesystem::path& own_folder) {
    const std::string name = short_name(identifier);
    const std::string file_name = name + ".sock";
    const auto fits = [&](const std::string& folder) {
        return folder.size() + 1 + file_name.size() <= longest_socket_path;
    };
    const auto place_in = [&](const std::string& folder) {
        return InstancePlace{folder + "/" + name + ".lock", folder + "/" + file_name};
    };
    // The session's runtime folder is the user's own place for sockets; the
    // temporary folder is not consulted, since each launch may set it anew.
    if (auto runtime = environment("XDG_RUNTIME_DIR");
        runtime && runtime->starts_with('/') && fits(*runtime) && is_private_folder(*runtime)) {
        return place_in(*runtime);
    }
    // Anyone may create names in /tmp: the folder serves only if it is ours
    // and closed to others. Once made, nobody else can remove or replace it.
    const std::string shared = "/tmp/" + name + "-" + user_identity();
    if (::mkdir(shared.c_str(), 0700) == 0 || errno == EEXIST) {
        if (is_private_folder(shared)) return place_in(shared);
    }
    // Someone else holds that name (another user, a link, a folder open to
    // others): meet where only this user can create anything.
    if (own_folder.empty() || !own_folder.is_absolute())
        return std::unexpected(shared + " is not a private folder of this user, and there is no other");
    std::error_code error;
    std::filesystem::create_directories(own_folder, error);
    if (error) return std::unexpected("cannot create " + own_folder.string() + ": " + error.message());
    const std::string own = (own_folder / "instance").string();
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(error_text(own));
    if (!is_private_folder(own)) return std::unexpected(own + " is not a private folder of this user");
    if (!fits(own)) return std::unexpected(own + " is too long a path for a local socket");
    return place_in(own);
}

std::expected<std::optional<InstanceLock>, std::string> InstanceLock::try_take(const std::string& lock_name) {
    const int fd = ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(error_text(lock_name));
    // The kernel drops a flock with the last descriptor, so a killed holder
    // leaves nothing stale behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        if (reason == EWOULDBLOCK) return std::optional<InstanceLock>();
        errno = reason;
        return std::unexpected(error_text(lock_name));
    }
    return std::optional<InstanceLock>(InstanceLock(fd));
}

void InstanceLock::release() {
    if (handle_ == none) return;
    ::close(static_cast<int>(handle_));
    handle_ = none;
}

}  // namespace shell::platform

#endif
