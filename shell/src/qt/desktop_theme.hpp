#pragma once

#include <string>

namespace shell::qt {

// "dark" or "light": the desktop's colour scheme as Qt sees it.
std::string desktop_color_scheme();

}  // namespace shell::qt
