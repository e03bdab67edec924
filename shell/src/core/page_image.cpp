/*
 * Checks image sizes and byte data that a page sends and builds an Icon from them. bytes_from_json
 * turns a JSON array into bytes, and image_from_rgba takes such a buffer, checks the size first
 * and then that the byte count matches it. No state is kept between calls, and a refusal comes
 * back as an error whose text names the limit or the argument.
 */
#include "core/page_image.hpp"

#include <cmath>
#include <string>

namespace shell {

Result<> check_image_dimensions(std::int64_t width, std::int64_t height, const ImageLimits& limits) {
    if (width < 1 || height < 1) return fail("an image must be at least 1 × 1 pixels");
    if (width > limits.max_side || height > limits.max_side)
        return fail("an image may be at most " + std::to_string(limits.max_side) + " × " +
                    std::to_string(limits.max_side) + " pixels, not " + std::to_string(width) + " × " +
                    std::to_string(height));
    return {};
}

Result<Icon> image_from_rgba(std::vector<std::uint8_t> rgba, std::int64_t width, std::int64_t height,
                             const ImageLimits& limits) {
    if (auto fits = check_image_dimensions(width, height, limits); !fits)
        return std::unexpected(fits.error());
    // The size check above has to come first: a negative side would turn into a huge number in
    // these casts. A 2 × 3 image needs 2 * 3 * 4 = 24 bytes.
    const auto expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (rgba.size() != expected)
        return fail("an RGBA image of " + std::to_string(width) + " × " + std::to_string(height) +
                    " pixels has " + std::to_string(expected) + " bytes, not " + std::to_string(rgba.size()));
    return Icon{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba)};
}

Result<std::vector<std::uint8_t>> bytes_from_json(const nlohmann::json& value, std::size_t max_bytes,
                                                  std::string_view name) {
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (!value.is_array())
        return fail("argument " + quoted + " must be an array of bytes (numbers 0 to 255)");
    // Checked before reserve, so an overlong array is refused before memory is set aside for it.
    if (value.size() > max_bytes)
        return fail("argument " + quoted + " holds " + std::to_string(value.size()) + " bytes; at most " +
                    std::to_string(max_bytes) + " are accepted");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        // Read as a double so that fractions show up: 3.0 passes, 3.5 fails the trunc test and 256
        // the range test. The -1.0 merely stands in for elements that are not numbers.
        const double number = element.is_number() ? element.get<double>() : -1.0;
        if (!element.is_number() || number < 0 || number > 255 || std::trunc(number) != number)
            return fail("argument " + quoted + " must hold only whole numbers 0 to 255");
        bytes.push_back(static_cast<std::uint8_t>(number));
    }
    return bytes;
}

}  // namespace shell
