#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <shell/error.hpp>
#include <shell/icon.hpp>
#include <vector>

namespace shell {

// Images pages make are for tray icons and menu items: small pictures.
struct ImageLimits {
    std::int64_t max_side = 1024;
    std::size_t max_encoded_bytes = 4u * 1024u * 1024u;
};

// Width and height both within 1..max_side.
Result<> check_image_dimensions(std::int64_t width, std::int64_t height, const ImageLimits& limits);
// An image from raw RGBA pixels; the byte count must be width × height × 4.
Result<Icon> image_from_rgba(std::vector<std::uint8_t> rgba, std::int64_t width, std::int64_t height,
                             const ImageLimits& limits);
// Bytes as a page sends them: an array of whole numbers 0..255, at most
// `max_bytes` of them. `name` names the argument in errors.
Result<std::vector<std::uint8_t>> bytes_from_json(const nlohmann::json& value, std::size_t max_bytes,
                                                  std::string_view name);

}  // namespace shell
