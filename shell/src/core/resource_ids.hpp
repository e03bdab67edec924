#pragma once

#include <cstdint>

namespace shell {

// Ids of everything a page holds a handle on (loaded stores, images, menus,
// menu items, tray icons). One counter for all of them, so closing a
// resource by id can never reach a different thing that happens to share
// the number.
using ResourceId = std::uint32_t;

ResourceId next_resource_id();

}  // namespace shell
