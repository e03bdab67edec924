#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace permissions_test {

inline constexpr std::string_view kTestHost = "quorvane.test";
inline constexpr std::string_view kPlaceholder = "@QUORVANE_SERVICE_HOST@";

inline std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The table as written in the source tree, with every placeholder replaced
// the way the build replaces it.
inline std::string table_text_for_host(std::string_view host) {
    std::string text = read_file(QUORVANE_PERMISSIONS_SOURCE);
    for (auto at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, at)) {
        text.replace(at, kPlaceholder.size(), host);
        at += host.size();
    }
    return text;
}

}  // namespace permissions_test
