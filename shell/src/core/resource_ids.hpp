#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// Ids of everything a page holds a handle on (loaded stores, images, menus,
// menu items, tray icons). One counter for all of them, so closing a
// resource by id can never reach a different thing that happens to share
// the number.
using ResourceId = std::uint32_t;

ResourceId next_resource_id();

// The name of a menu item or tray icon that its page did not name: made from
// its resource id in a form that pages may not choose ("rid:17"), so that a
// page's own "17" and the shell's name for resource 17 never meet.
std::string default_resource_name(ResourceId rid);
bool is_default_resource_name(std::string_view name);

}  // namespace shell
