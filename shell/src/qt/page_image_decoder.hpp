#pragma once

#include <cstdint>
#include <shell/error.hpp>
#include <shell/icon.hpp>
#include <span>

#include "core/page_image.hpp"

namespace shell::qt {

// PNG, ICO or JPEG bytes a page sent, decoded with Qt's image readers within
// this call's limits. The picture's stated size is checked before any pixels
// are made, and nothing process-wide (such as the readers' shared allocation
// limit) is changed, so one page's call sets no limit for anything else.
// Safe on any thread.
Result<Icon> decode_page_image(std::span<const std::uint8_t> bytes, const ImageLimits& limits);

}  // namespace shell::qt
