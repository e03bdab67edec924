#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace shell {

// What a progress window shows: a title, a message line, a bar, a detail
// line under it and one cancel button.
struct ProgressView {
    std::string title;
    std::string message;
    std::optional<int> percent;  // 0 to 100; none shows a busy bar
    std::string detail;
    std::string cancel_label;

    bool operator==(const ProgressView&) const = default;
};

using ProgressWindowId = std::uint64_t;

}  // namespace shell
