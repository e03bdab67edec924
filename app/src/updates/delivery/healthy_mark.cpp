#include "updates/delivery/healthy_mark.hpp"

#include <shell/platform_files.hpp>

#include "updates/delivery/state_file.hpp"

namespace quorvane::updates {

std::filesystem::path healthy_mark_file(const std::filesystem::path& state_folder) {
    return state_folder / "healthy-version.txt";
}

std::expected<void, std::string> write_healthy_mark(const std::filesystem::path& state_folder,
                                                    std::string_view version) {
    if (auto folder = create_state_folder(state_folder); !folder) return folder;
    return shell::platform::replace_file_atomically(healthy_mark_file(state_folder), ".quorvane-tmp-",
                                                    std::string(version) + "\r\n");
}

}  // namespace quorvane::updates
