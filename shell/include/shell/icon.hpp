#pragma once

#include <cstdint>
#include <vector>

namespace shell {

// A picture as raw 8-bit RGBA pixels, rows top to bottom.
struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace shell
